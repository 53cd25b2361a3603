/*
 * Maps one setting from its short JSON keys to typed attributes, with an option table that depends
 * on the format version because the date transformer does.
 */
#include "Base/Model/HVModuleSetting.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Store/Model.h"

namespace {

MapperOptionTable moduleSettingOptions(unsigned version) {
    return {{"k", MapperOptions::renamed("key")},
            {"sv", MapperOptions::renamed("stringValue")},
            {"iv", MapperOptions::renamed("intValue")},
            {"fv", MapperOptions::renamed("floatValue")},
            {"bv", MapperOptions::renamed("boolValue")},
            {"dv", MapperOptions::transformer(transformers::date(version), "dateValue")},
            {"av", MapperOptions::renamed("arrayValue")}};
}

} // namespace

bool HVModuleSetting::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entity().name(), json, error);
    // The tables are built on the first call and shared by later ones. They are allocated and
    // never freed, so no destructor runs at exit while another thread or static object might still
    // use them.
    static auto& tables = *new VersionedOptionTables(moduleSettingOptions);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
