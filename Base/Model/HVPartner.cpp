/*
 * Checks that the partner's JSON is a dictionary and maps its attributes without any renaming; the
 * import operation is not used.
 */
#include "Base/Model/HVPartner.h"

#include "Base/Model/CatalogueImport.h"

bool HVPartner::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                          std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    return catalogue::mapAttributes(json, *this, nullptr, version, error);
}
