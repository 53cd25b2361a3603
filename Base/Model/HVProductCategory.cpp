/*
 * Hands the whole parsing of a product category to the shared catalogue code, passing along the
 * dictionary that collects the categories.
 */
#include "Base/Model/HVProductCategory.h"

#include "Base/Model/CatalogueImport.h"

bool HVProductCategory::parseJSON(const fnd::Value& json, ImportOperation* parser,
                                  catalogue::Dictionary<HVProductCategory>& categories, unsigned version,
                                  std::optional<HVError>* error) {
    return catalogue::parseCategory(*this, json, parser, categories, version, error);
}
