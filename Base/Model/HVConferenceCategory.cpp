/*
 * Hands a conference category's JSON to the shared catalogue parser, together with the dictionary
 * of categories and the JSON version.
 */
#include "Base/Model/HVConferenceCategory.h"

#include "Base/Model/CatalogueImport.h"

bool HVConferenceCategory::parseJSON(const fnd::Value& json, ImportOperation* parser,
                                     catalogue::Dictionary<HVConferenceCategory>& categories,
                                     unsigned version, std::optional<HVError>* error) {
    return catalogue::parseCategory(*this, json, parser, categories, version, error);
}
