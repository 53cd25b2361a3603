/*
 * Reads the agenda module's settings from "params" after the common module parse. Each member is
 * optional and handled separately, so one that is missing or of the wrong type leaves its stored
 * data as it was.
 */
#include "Base/Model/HVMyAgendaModule.h"

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaLoginItem.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVMyAgendaModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                 std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error))
        return false;
    const auto& params = json["params"];
    if (!params.isDictionary())
        return true;
    if (params["driver"].isText())
        setDriver(params["driver"]);
    if (params["help"].isText())
        setHelp(params["help"]);
    // Only a non-zero number clears the stored agendas; a text such as "1" does not.
    if (const auto& reset = params["raz"]; reset.isNumber() && reset.boolValue())
        for (const auto& group : eventsGroups())
            context()->deleteObject(group);
    if (const auto& form = params["form"]; form.isArray()) {
        for (const auto& item : loginItems())
            context()->deleteObject(item);
        // Fields are numbered 0, 1, 2 in the order of the array, which keeps the form's order in
        // the store. An item is attached only after it parses; a failed one is deleted.
        std::int32_t position = 0;
        for (const auto& element : form.asArray()) {
            auto item = HVMyAgendaLoginItem::insertInManagedObjectContext(*context());
            item->setOrderValue(position++);
            if (!item->parseJSON(element, parser, version, error)) {
                context()->deleteObject(item);
                return false;
            }
            addLoginItemsObject(item);
        }
    }
    return true;
}
