// A category of products, in a tree; counts its own products and those of them in the visit plan.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVProductCategory.h"

class ImportOperation;

class HVProductCategory : public _HVProductCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVProductCategory>& categories, unsigned version,
                   std::optional<HVError>* error);
    void willSave() override { catalogue::updateCounter(*this, "products", "productsCount"); }
};
