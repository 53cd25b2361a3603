#include "Base/Model/HVEntityModule.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"

namespace {

const MapperOptionTable& options() {
    static const MapperOptionTable table{{"name", MapperOptions::renamed("title")}};
    return table;
}

} // namespace

bool HVEntityModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    using Method =
        bool (HVEntityModule::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVEntityModule::v3_parseJSON}, {4, &HVEntityModule::v4_parseJSON}},
        version, error, json, parser);
}

bool HVEntityModule::v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    return mapJSON(json, *this, &options(), version, error);
}

bool HVEntityModule::v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (const auto& type = json["type"]; type.isText())
        setName(type);
    const auto& data = json["data"];
    if (!data.isDictionary())
        return failParsing(entityName(), json, error);
    return mapJSON(data, *this, &options(), version, error);
}
