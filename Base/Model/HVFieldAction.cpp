/*
 * Imports one action of the entity screens and links it to the fields it concerns. parseJSON
 * chooses the method by version; both methods end in the shared parse(), which maps the
 * attributes, treats object parameters and then links the fields.
 */
#include "Base/Model/HVFieldAction.h"

#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool HVFieldAction::parseJSON(const fnd::Value& json, ImportOperation* parser,
                              const HVDescriptionsDictionary& descriptions, unsigned version,
                              std::optional<HVError>* error) {
    using Method =
        bool (HVFieldAction::*)(const fnd::Value&, ImportOperation*, const HVDescriptionsDictionary&,
                                unsigned, std::optional<HVError>*);
    // A new version needs its own entry here, with a method of the same signature, since the
    // arguments after `error` are handed on to it.
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVFieldAction::v3_parseJSON}, {4, &HVFieldAction::v4_parseJSON}},
        version, error, json, parser, descriptions);
}

bool HVFieldAction::v3_parseJSON(const fnd::Value& json, ImportOperation*,
                                 const HVDescriptionsDictionary& descriptions, unsigned version,
                                 std::optional<HVError>* error) {
    // `true` lets "params" be an object, which version 4 does not treat specially.
    return parse(json, descriptions, true, version, error);
}

bool HVFieldAction::v4_parseJSON(const fnd::Value& json, ImportOperation*,
                                 const HVDescriptionsDictionary& descriptions, unsigned version,
                                 std::optional<HVError>* error) {
    return parse(json, descriptions, false, version, error);
}

bool HVFieldAction::parse(const fnd::Value& json, const HVDescriptionsDictionary& descriptions,
                          bool objectParams, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // No option table is passed, so no key is renamed or transformed here.
    if (!mapJSON(json, *this, nullptr, version, error))
        return false;
    // Version 3 servers may send the parameters as an object: kept as its compact JSON text.
    if (const auto& params = json["params"]; objectParams && params.isDictionary())
        setParams(fnd::Value(params.toJSON()));
    // The result is ignored on purpose of the format: an action without a list of fields is still
    // valid.
    linkFields(json, descriptions);
    return true;
}

bool HVFieldAction::linkFields(const fnd::Value& json, const HVDescriptionsDictionary& descriptions) {
    const auto& identifiers = json["f"];
    if (!identifiers.isArray())
        return false;
    // Cleared only once "f" is known to be an array, so JSON without it keeps the present links
    // and an empty array removes them all.
    removeEntityFields(entityFields());
    for (const auto& identifier : identifiers.asArray()) {
        if (!identifier.isText())
            continue;
        // Identifiers without a description are passed over, so the action may end up with fewer
        // fields than the JSON lists.
        if (auto found = descriptions.find(std::string(identifier.asText())); found != descriptions.end())
            addEntityFieldsObject(found->second);
    }
    return true;
}
