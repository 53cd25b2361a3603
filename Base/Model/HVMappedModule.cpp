/*
 * Shared import steps for modules: the base attributes, the identifier and then, for
 * parseMappedModule, the remaining attributes. The first step that fails ends the import.
 */
#include "Base/Model/HVMappedModule.h"

#include "Platform/Store/Model.h"

bool parseModuleBase(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                     std::optional<HVError>* error) {
    // The qualified name bypasses virtual dispatch; otherwise an override that calls this helper
    // would call itself without end.
    if (!module.HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(module.entity().name(), json, error);
    return mapModuleIdentifier(module, json, version, error);
}

bool parseMappedModule(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                       const MapperOptionTable* options, std::optional<HVError>* error) {
    return parseModuleBase(module, json, parser, version, error) &&
           mapJSON(json, module, options, version, error);
}
