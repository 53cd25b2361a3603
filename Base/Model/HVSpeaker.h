// A speaker: function, company, biography, contact data, links to conferences, exhibitors, products and
// entities, and the name keys the list uses.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVSpeaker.h"

class ImportOperation;

class HVSpeaker : public _HVSpeaker {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
    void willSave() override {
        static const catalogue::ItemKeys keys(entity(), false);
        catalogue::deriveItemKeys(*this, keys);
    }
};
