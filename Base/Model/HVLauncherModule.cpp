/*
 * Reads the launcher module: first the fields of the base module, then its own, then the launchers
 * in "list".
 */
#include "Base/Model/HVLauncherModule.h"

#include "Base/Model/HVLauncher.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVLauncherModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                 std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!HVModule::parseJSON(json, parser, version, error) || !mapJSON(json, *this, nullptr, version, error))
        return false;
    const auto& list = json["list"];
    // Checked before the deletion below, so a module sent without a list keeps its launchers.
    if (!list.isArray())
        return true;
    for (const auto& launcher : launchers())
        context()->deleteObject(launcher);
    for (const auto& element : list.asArray()) {
        auto launcher = HVLauncher::insertInManagedObjectContext(*context());
        if (!launcher->parseJSON(element, parser, version, error)) {
            // The failed launcher was never linked to the module and is removed from the context;
            // those read before it stay.
            context()->deleteObject(launcher);
            return false;
        }
        addLaunchersObject(launcher);
    }
    return true;
}
