/*
 * Passes a category's import on to the shared catalogue code, together with the dictionary that
 * the exhibitors' import uses afterwards.
 */
#include "Base/Model/HVExhibitorCategory.h"

#include "Base/Model/CatalogueImport.h"

bool HVExhibitorCategory::parseJSON(const fnd::Value& json, ImportOperation* parser,
                                    catalogue::Dictionary<HVExhibitorCategory>& categories, unsigned version,
                                    std::optional<HVError>* error) {
    return catalogue::parseCategory(*this, json, parser, categories, version, error);
}
