// A category of exhibitors, in a tree; counts its own exhibitors and those of them in the visit plan.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVExhibitorCategory.h"

class ImportOperation;

class HVExhibitorCategory : public _HVExhibitorCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVExhibitorCategory>& categories, unsigned version,
                   std::optional<HVError>* error);
    void willSave() override { catalogue::updateCounter(*this, "exhibitors", "exhibitorsCount"); }
};
