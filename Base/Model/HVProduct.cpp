/*
 * Imports one product: its attributes first, then its categories, then its lists of linked
 * identifiers. The category dictionary belongs to the caller and is shared by all products of one
 * import.
 */
#include "Base/Model/HVProduct.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVProductCategory.h"

bool HVProduct::parseJSON(const fnd::Value& json, ImportOperation*,
                          catalogue::Dictionary<HVProductCategory>& categories, unsigned version,
                          std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // The JSON key "pics" fills the attribute "pictures".
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"pics", MapperOptions::renamed("pictures")}};
    if (!catalogue::mapAttributes(json, *this, &options, version, error))
        return false;
    catalogue::replaceCategories(*this, json, categories);
    // Each pair names the JSON key first and the product's own list second; only "lns" and
    // "entities" differ.
    catalogue::setIdentifierLists(*this, json,
                                  {{"conferences", "conferences"},
                                   {"exhibitors", "exhibitors"},
                                   {"speakers", "speakers"},
                                   {"lns", "entities"}});
    return true;
}
