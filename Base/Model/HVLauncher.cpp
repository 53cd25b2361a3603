/*
 * Maps a launcher's dictionary onto its attributes. The start and end dates need a transformer
 * made for the import's version, so the option table comes from a function of the version instead
 * of being one constant.
 */
#include "Base/Model/HVLauncher.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

namespace {

MapperOptionTable launcherOptions(unsigned version) {
    return {{"start", MapperOptions::transformer(transformers::date(version))},
            {"end", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVLauncher::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                           std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static auto& tables = *new VersionedOptionTables(launcherOptions);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
