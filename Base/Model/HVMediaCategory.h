// A category of media, in a tree; a category stays under the parent that first held it.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVMediaCategory.h"

class ImportOperation;

class HVMediaCategory : public _HVMediaCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVMediaCategory>& categories, unsigned version,
                   std::optional<HVError>* error);
};
