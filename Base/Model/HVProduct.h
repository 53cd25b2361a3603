// A product of the catalogue: description, price, pictures, contact, categories, links to conferences,
// exhibitors, speakers and entities, and the section keys the lists use.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVProduct.h"

class ImportOperation;
class HVProductCategory;

class HVProduct : public catalogue::VisitCounting<_HVProduct> {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVProductCategory>& categories, unsigned version,
                   std::optional<HVError>* error);

    void willSave() override {
        static const catalogue::ItemKeys keys(entity(), true);
        catalogue::deriveItemKeys(*this, keys);
    }
};
