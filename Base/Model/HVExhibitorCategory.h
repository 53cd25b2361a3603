// A category of exhibitors, in a tree; counts its own exhibitors and those of them in the visit plan.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/_HVExhibitorCategory.h"

class HVExhibitorCategory : public _HVExhibitorCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVExhibitorCategory>& categories, unsigned version,
                   std::optional<HVError>* error) {
        return catalogue::parseCategory(*this, json, parser, categories, version, error);
    }
    void willSave() override { catalogue::updateCounter(*this, "exhibitors", "exhibitorsCount"); }
};
