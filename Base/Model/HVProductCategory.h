// A category of products, in a tree; counts its own products and those of them in the visit plan.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/_HVProductCategory.h"

class HVProductCategory : public _HVProductCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVProductCategory>& categories, unsigned version,
                   std::optional<HVError>* error) {
        return catalogue::parseCategory(*this, json, parser, categories, version, error);
    }
    void willSave() override { catalogue::updateCounter(*this, "products", "productsCount"); }
};
