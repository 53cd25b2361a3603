/*
 * Fills a beacon trigger from JSON and lists its links in order. parseJSON numbers the actions by
 * their place in the reply, and sortedActions relies on those numbers.
 */
#include "Base/Model/HVBeaconTrigger.h"

#include "Base/Model/HVBeaconAction.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

#include <algorithm>

std::vector<std::string> HVBeaconTrigger::sortedActions() const {
    auto list = actions();
    // Sorts a local copy of the list. std::sort does not keep the order of equal indexes, but
    // parseJSON gives each action its own.
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a->indexValue() < b->indexValue(); });
    std::vector<std::string> urls;
    for (const auto& action : list)
        urls.push_back(action->url());
    return urls;
}

bool HVBeaconTrigger::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"_id", MapperOptions::renamed("id")},
                               {"triggerAction", MapperOptions::renamed("action")},
                               {"triggerCount", MapperOptions::renamed("count")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Without an "actions" array the existing actions stay; an empty array removes them all.
    if (const auto& list = json["actions"]; list.isArray()) {
        // Replaced actions would be left without a trigger: they go.
        for (const auto& action : actions())
            context()->deleteObject(action);
        std::int32_t index = 0;
        for (const auto& element : list.asArray()) {
            if (element.isText() && !element.asText().empty()) {
                auto action = HVBeaconAction::insertInManagedObjectContext(*context());
                action->setUrl(element);
                action->setIndexValue(index);
                addActionsObject(action);
            }
            // Skipped elements count as well: "a", "", "b" get the indexes 0 and 2. Gaps do no
            // harm, as only the order is used.
            ++index;
        }
    }
    return true;
}
