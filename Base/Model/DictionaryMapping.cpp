/*
 * Passes a JSON dictionary to mapJSON without mapping options; a value of another type fails
 * through failParsing, which is given className.
 */
#include "Base/Model/DictionaryMapping.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool mapDictionary(store::Object& object, std::string_view className, const fnd::Value& json,
                   unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(className, json, error);
    return mapJSON(json, object, nullptr, version, error);
}
