/*
 * Imports a module's beacon triggers from JSON and mirrors them as evaluators into the user
 * defaults, one set for each event key. parseJSON changes the trigger objects first and calls
 * updateUserDefaults last, which exchanges the evaluators through updateTriggersDictionary.
 * Ranging enters by evaluateTriggersWithBeacons and takes the same path, so both share one lock
 * around decoding, changing and encoding. The set of beacons and the exist flag live under keys of
 * their own and do not use that lock.
 */
#include "Base/Model/HVBeaconModule.h"

#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMappedModule.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

// One lock for every read-change-write of the triggers dictionary (parser queue and main thread).
std::recursive_mutex& triggersMutex() {
    // Recursive because resetTriggersDictionary holds it while updateTriggersDictionary locks it
    // again on the same thread; a plain mutex would block there.
    static std::recursive_mutex mutex;
    return mutex;
}

std::string joined(const std::set<std::string>& texts) {
    std::string out;
    for (const auto& text : texts)
        out += (out.empty() ? "" : ", ") + text;
    return out;
}

} // namespace

bool HVBeaconModule::exists() {
    return fnd::UserDefaults::standard().boolForKey(existKey);
}

std::set<std::string> HVBeaconModule::decodeBeacons() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    auto archived = defaults.archivedObjectForKey(beaconsKey);
    if (!archived) {
        fnd::log("No beacon to restore.");
        return {};
    }
    auto texts = archived->texts();
    std::set<std::string> beacons(texts.begin(), texts.end());
    fnd::log("Restored beacons: {}.", joined(beacons));
    return beacons;
}

void HVBeaconModule::encodeBeacons(const std::set<std::string>& beacons) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setArchivedObject(fnd::Archived::setOf(beacons), beaconsKey);
    defaults.synchronize();
    fnd::log("Saved beacons: {}.", joined(beacons));
}

std::optional<fnd::Archived> HVBeaconModule::decodeTriggersDictionary() {
    HVBeaconTriggerEvaluator::registerClass();
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    auto archived = defaults.archivedObjectForKey(triggersKey);
    // A stored value of another kind counts as nothing stored, so the next update starts from an
    // empty dictionary and overwrites it.
    if (!archived || archived->kind() != fnd::Archived::Kind::Dictionary)
        return std::nullopt;
    return archived;
}

void HVBeaconModule::encodeTriggersWithDictionary(const fnd::Archived& dictionary) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setArchivedObject(dictionary, triggersKey);
    defaults.synchronize();
}

void HVBeaconModule::updateTriggersDictionary(const std::function<void(fnd::Archived& dictionary)>& change) {
    std::lock_guard lock(triggersMutex());
    auto dictionary = decodeTriggersDictionary().value_or(fnd::Archived::dictionary({}));
    change(dictionary);
    encodeTriggersWithDictionary(dictionary);
}

void HVBeaconModule::evaluateTriggersWithBeacons(const std::set<std::string>& beacons) {
    // The callback does not assign to the dictionary: the counters change inside the evaluator
    // objects, and the encoding after the callback writes them. Triggers fire in here too, so the
    // recordFiring and openURL services run while the lock is held.
    updateTriggersDictionary([&](fnd::Archived& dictionary) {
        for (const auto& [eventKey, evaluators] : dictionary.entries()) {
            if (evaluators.kind() != fnd::Archived::Kind::Set)
                continue;
            for (const auto& evaluator : evaluators.objectsAs<HVBeaconTriggerEvaluator>())
                evaluator->evaluateWithBeacons(beacons);
        }
    });
}

// An event with id 42 gives "42"; a module without an event files its evaluators under "0".
std::string HVBeaconModule::eventKey() const {
    auto event = this->event();
    return std::to_string(event ? event->idValue() : 0);
}

namespace {

// The dictionary with `key` set to `value` (or removed when value is null), entries kept in order.
fnd::Archived withEntry(const fnd::Archived& dictionary, const std::string& key,
                        std::optional<fnd::Archived> value) {
    // Rebuilds the entries instead of changing them in place. With keys 7, 42, 9, a value for 42
    // lands in the middle, a value for 5 is appended, and null for 42 leaves 7, 9. Should the key
    // occur twice, the first place takes the value and later ones are dropped.
    std::vector<fnd::Archived::Entry> entries;
    bool replaced = false;
    for (const auto& entry : dictionary.entries()) {
        if (entry.first != key) {
            entries.push_back(entry);
        } else if (value && !replaced) {
            entries.emplace_back(key, *value);
            replaced = true;
        }
    }
    if (value && !replaced)
        entries.emplace_back(key, *value);
    return fnd::Archived::dictionary(std::move(entries));
}

} // namespace

void HVBeaconModule::updateUserDefaults() {
    const auto key = eventKey();
    const auto triggers = this->triggers();
    updateTriggersDictionary([&](fnd::Archived& dictionary) {
        std::vector<fnd::Archived> kept;
        if (const auto* stored = dictionary.find(key))
            for (const auto& item : stored->items()) {
                // Items that are not evaluators drop out here. With t1 and t2 stored and t2 and t3
                // current, t1 is kept with its counter, while t2 and t3 are added below as fresh
                // evaluators with a count of 0.
                auto evaluator = item.objectAs<HVBeaconTriggerEvaluator>();
                if (!evaluator)
                    continue;
                bool current = std::any_of(triggers.begin(), triggers.end(), [&](const auto& trigger) {
                    return trigger->id() == evaluator->triggerId;
                });
                if (!current)
                    kept.push_back(item);
            }
        for (const auto& trigger : triggers)
            kept.emplace_back(std::make_shared<HVBeaconTriggerEvaluator>(*trigger));
        dictionary = withEntry(dictionary, key, fnd::Archived::set(std::move(kept)));
    });
}

void HVBeaconModule::resetTriggersDictionary() {
    // Held over both steps, so that no ranging pass sees the event without evaluators. After the
    // removal updateUserDefaults finds nothing to keep, and only the current triggers remain.
    std::lock_guard lock(triggersMutex());
    const auto key = eventKey();
    updateTriggersDictionary(
        [&](fnd::Archived& dictionary) { dictionary = withEntry(dictionary, key, std::nullopt); });
    updateUserDefaults();
}

// ---- Import

bool HVBeaconModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error))
        return false;
    // Holds the triggers from before this import by id. It decides whether a list element updates
    // a trigger or creates one.
    std::unordered_map<std::string, std::shared_ptr<HVBeaconTrigger>> lookup;
    for (const auto& trigger : triggers())
        lookup.emplace(trigger->id(), trigger);
    if (const auto& elements = json["elements"]; elements.isDictionary()) {
        // Deletions run before the list, so an id named in both is deleted and then created anew.
        if (const auto& removed = elements["delete"]; removed.isArray())
            for (const auto& identifier : removed.asArray()) {
                if (!identifier.isText())
                    continue;
                auto found = lookup.find(std::string(identifier.asText()));
                if (found == lookup.end())
                    continue;
                auto trigger = found->second;
                // Must leave the lookup as well, or a later list element with this id would be
                // parsed into the deleted object. It also makes a repeated id in "delete"
                // harmless.
                lookup.erase(found);
                removeTriggersObject(trigger);
                context()->deleteObject(trigger);
            }
        if (const auto& list = elements["list"]; list.isArray())
            for (const auto& element : list.asArray()) {
                if (!element.isDictionary())
                    continue;
                std::shared_ptr<HVBeaconTrigger> trigger;
                if (element["_id"].isText())
                    if (auto found = lookup.find(std::string(element["_id"].asText())); found != lookup.end())
                        trigger = found->second;
                // Reached for an unknown id and for an element whose "_id" is missing or not text.
                if (!trigger) {
                    trigger = HVBeaconTrigger::insertInManagedObjectContext(*context());
                    trigger->setModule(self<HVBeaconModule>());
                }
                // A failure returns before updateUserDefaults, so the stored evaluators stay as
                // they were, though triggers already changed above are not restored here.
                if (!trigger->parseJSON(element, parser, version, error))
                    return false;
            }
    }
    // Runs after every trigger is parsed, because the evaluators copy the expressions and links.
    // It also runs without "elements", so each successful import restarts the counters of the
    // current triggers at 0.
    updateUserDefaults();
    auto& defaults = fnd::UserDefaults::standard();
    if (!defaults.boolForKey(existKey)) {
        defaults.setBool(true, existKey);
        defaults.synchronize();
    }
    return true;
}
