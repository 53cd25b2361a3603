/*
 * Hands a JSON dictionary to the generic mapper without any options of its own; any other kind of
 * value fails.
 */
#include "Base/Model/HVMapPOIType.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool HVMapPOIType::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                             std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    return mapJSON(json, *this, nullptr, version, error);
}
