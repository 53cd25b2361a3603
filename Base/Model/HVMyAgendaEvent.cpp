/*
 * Maps one agenda appointment from JSON. Only the two dates need options, and their transformer
 * depends on the format version.
 */
#include "Base/Model/HVMyAgendaEvent.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"

namespace {

MapperOptionTable eventOptions(unsigned version) {
    return {{"startDate", MapperOptions::transformer(transformers::date(version))},
            {"endDate", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVMyAgendaEvent::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Created once and deliberately kept until the process ends, so the tables outlive every parse
    // and have no destruction order to respect.
    static auto& tables = *new VersionedOptionTables(eventOptions);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
