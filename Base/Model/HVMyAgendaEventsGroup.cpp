/*
 * Maps an agenda's own attributes, then creates one event for each element of its "events" array.
 * A missing array is a valid, empty answer.
 */
#include "Base/Model/HVMyAgendaEventsGroup.h"

#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVMyAgendaEventsGroup::parseJSON(const fnd::Value& json, unsigned version,
                                      std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(json, *this, nullptr, version, error))
        return false;
    const auto& events = json["events"];
    if (!events.isArray())
        return true;
    for (const auto& element : events.asArray()) {
        auto event = HVMyAgendaEvent::insertInManagedObjectContext(*context());
        addEventsObject(event);
        // The event joins the group before it is parsed, so a failure must detach and delete it.
        // Events parsed earlier in the loop stay in the group.
        if (!event->parseJSON(element, version, error)) {
            removeEventsObject(event);
            context()->deleteObject(event);
            return false;
        }
    }
    return true;
}
