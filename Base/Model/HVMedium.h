// A medium: a picture ("picture"), a video page ("movie") or another file ("other"), with its thumbnail.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVMedium.h"

class ImportOperation;
class HVMediaCategory;

class HVMedium : public _HVMedium {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVMediaCategory>& categories, unsigned version,
                   std::optional<HVError>* error);
};
