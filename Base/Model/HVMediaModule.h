// The media galleries ("media"): pictures, videos and other files in a category tree, with the titles of
// their tabs.
#pragma once

#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/_HVMediaModule.h"

class ImportOperation;
class HVMediaCategory;

class HVMediaModule : public _HVMediaModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
