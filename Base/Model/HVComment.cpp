/*
 * Reads a user's comment from a JSON dictionary, renaming the server's keys to the model's and
 * converting the date as the JSON version requires.
 */
#include "Base/Model/HVComment.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

namespace {

MapperOptionTable options(unsigned version) {
    return {{"_id", MapperOptions::renamed("id")},
            {"like", MapperOptions::renamed("likes")},
            {"text", MapperOptions::renamed("message")},
            {"date", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVComment::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Made on the first call and never destroyed, so later comments reuse the tables.
    static auto& tables = *new VersionedOptionTables(options);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
