/*
 * Hands a category's JSON to the shared catalogue parse, together with the dictionary of
 * categories that the caller keeps for the import.
 */
#include "Base/Model/HVMediaCategory.h"

#include "Base/Model/CatalogueImport.h"

bool HVMediaCategory::parseJSON(const fnd::Value& json, ImportOperation* parser,
                                catalogue::Dictionary<HVMediaCategory>& categories, unsigned version,
                                std::optional<HVError>* error) {
    return catalogue::parseCategory(*this, json, parser, categories, version, error, true);
}
