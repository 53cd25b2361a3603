/*
 * Maps a medium's attributes from JSON, then replaces its categories using the dictionary shared
 * by the import. The categories come last, so a failed mapping leaves them as they were.
 */
#include "Base/Model/HVMedium.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVMediaCategory.h"

bool HVMedium::parseJSON(const fnd::Value& json, ImportOperation*,
                         catalogue::Dictionary<HVMediaCategory>& categories, unsigned version,
                         std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!catalogue::mapAttributes(json, *this, nullptr, version, error))
        return false;
    catalogue::replaceCategories(*this, json, categories);
    return true;
}
