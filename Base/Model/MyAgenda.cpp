// The personal agenda imports: the module with its log-in form, and the provider's groups and events.
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaLoginItem.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

// Imports an agenda module and the trees under it from JSON. The module reads its shared part
// first, then its parameters, and rebuilds its log-in items from the form; groups and their events
// are parsed by a separate entry point that the module import does not call. Each parser returns
// false on failure, and the loops delete the object that failed before passing that on.
bool HVMyAgendaModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                 std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error))
        return false;
    const auto& params = json["params"];
    // A module without parameters is valid, and its stored groups and log-in items stay as they
    // are.
    if (!params.isDictionary())
        return true;
    if (params["driver"].isText())
        setDriver(params["driver"]);
    if (params["help"].isText())
        setHelp(params["help"]);
    if (const auto& reset = params["raz"]; reset.isNumber() && reset.boolValue())
        for (const auto& group : eventsGroups())
            context()->deleteObject(group);
    // An array replaces the whole form, so an empty one clears it; without an array the stored
    // items remain.
    if (const auto& form = params["form"]; form.isArray()) {
        for (const auto& item : loginItems())
            context()->deleteObject(item);
        std::int32_t position = 0;
        for (const auto& element : form.asArray()) {
            auto item = HVMyAgendaLoginItem::insertInManagedObjectContext(*context());
            item->setOrderValue(position++);
            // The item is already in the context, so a failed one must be deleted here. The items
            // added before it stay and the old ones are already gone.
            if (!item->parseJSON(element, parser, version, error)) {
                context()->deleteObject(item);
                return false;
            }
            addLoginItemsObject(item);
        }
    }
    return true;
}

bool HVMyAgendaLoginItem::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                    std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    return mapJSON(json, *this, nullptr, version, error);
}

bool HVMyAgendaEventsGroup::parseJSON(const fnd::Value& json, unsigned version,
                                      std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(json, *this, nullptr, version, error))
        return false;
    const auto& events = json["events"];
    // A group without an events array is complete with its own attributes.
    if (!events.isArray())
        return true;
    for (const auto& element : events.asArray()) {
        auto event = HVMyAgendaEvent::insertInManagedObjectContext(*context());
        addEventsObject(event);
        // The event joined the group before being parsed, so a failure has to detach it as well as
        // delete it.
        if (!event->parseJSON(element, version, error)) {
            removeEventsObject(event);
            context()->deleteObject(event);
            return false;
        }
    }
    return true;
}

namespace {

MapperOptionTable eventOptions(unsigned version) {
    return {{"startDate", MapperOptions::transformer(transformers::date(version))},
            {"endDate", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVMyAgendaEvent::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Static, so one set of tables serves every event; the version selects the date transformers.
    static VersionedOptionTables tables(eventOptions);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
