// The exhibitor directory ("exhibitor"): its exhibitors, their category tree and the settings of the list
// and the card (sorting modes, extra sorting titles, highlighted first, documentation requests).
#pragma once

#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/_HVExhibitorModule.h"

class ImportOperation;
class HVExhibitorCategory;

class HVExhibitorModule : public _HVExhibitorModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
    // Files the category and all its subcategories under their identifiers.
    static void fillDictionary(catalogue::Dictionary<HVExhibitorCategory>& dictionary,
                               const std::shared_ptr<HVExhibitorCategory>& category);
    // Whether "ddedoc" lists the means ("SHEET", "QRCODE") as one of its comma-separated pieces.
    bool isDocumentationEnabledForMean(std::string_view mean) const;
};
