// The programme ("scheduler"): its conferences, their category tree and the list's sorting modes.
#pragma once

#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/_HVConferenceModule.h"

class ImportOperation;
class HVConferenceCategory;

class HVConferenceModule : public _HVConferenceModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
    // Files the category and all its subcategories under their identifiers.
    static void fillDictionary(catalogue::Dictionary<HVConferenceCategory>& dictionary,
                               const std::shared_ptr<HVConferenceCategory>& category);
};
