// The product catalogue ("product"): its products, their category tree and the list settings.
#pragma once

#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/_HVProductModule.h"

class ImportOperation;
class HVProductCategory;

class HVProductModule : public _HVProductModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
    // Files the category and all its subcategories under their identifiers.
    static void fillDictionary(catalogue::Dictionary<HVProductCategory>& dictionary,
                               const std::shared_ptr<HVProductCategory>& category);
};
