// The beacon module import and its mirror in the user defaults.
#include "Base/Model/HVBeaconAction.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

namespace {

// One lock for every read-change-write of the triggers dictionary (parser queue and main thread).
std::recursive_mutex& triggersMutex() {
    // Recursive because resetTriggersDictionary holds it while calling updateTriggersDictionary,
    // which locks it again on the same thread; a plain mutex would deadlock there.
    static std::recursive_mutex mutex;
    return mutex;
}

// Goes through a sorted set, so the log lists the same beacons in the same order each time.
std::string joined(const std::set<std::string>& texts) {
    std::string out;
    for (const auto& text : texts)
        out += (out.empty() ? "" : ", ") + text;
    return out;
}

} // namespace

// ---- Evaluators

HVBeaconTriggerEvaluator::HVBeaconTriggerEvaluator(const HVBeaconTrigger& trigger)
    : triggerId(trigger.id()), triggerName(trigger.name()), triggerAction(clean(trigger.action())),
      triggerCount(clean(trigger.count())), triggerActions(trigger.sortedActions()) {}

// Reads what encode wrote, under the same keys. A missing id or name becomes empty text, while
// triggerAction, triggerCount and changed keep their defaults unless a value of the expected kind
// is found. triggerCount is an expression in text, count a number: two separate keys.
HVBeaconTriggerEvaluator::HVBeaconTriggerEvaluator(const fnd::KeyedDecoder& coder) {
    triggerId = coder.decodeValue("triggerId").textOr("");
    triggerName = coder.decodeValue("triggerName").textOr("");
    if (auto value = coder.decodeValue("triggerAction"); value.isText())
        triggerAction = value.asText();
    if (auto value = coder.decodeValue("triggerCount"); value.isText())
        triggerCount = value.asText();
    triggerActions = coder.decode("triggerActions").texts();
    count = coder.decodeValue("count").asInt();
    if (auto value = coder.decodeValue("changed"); value.isDate())
        changed = value.asDate();
}

void HVBeaconTriggerEvaluator::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] { fnd::registerArchivableClass<HVBeaconTriggerEvaluator>(className); });
}

// Normalizes in two passes: whitespace goes first, so that "& &" also counts as a pair, then a
// doubled & or | shrinks to one. For example "a && b || c" becomes "a&&b||c" and then "a&b|c". An
// expression of nothing but whitespace gives no value rather than empty text.
std::optional<std::string> HVBeaconTriggerEvaluator::clean(const std::string& expression) {
    std::string compact;
    for (char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    std::string out;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        out += compact[i];
        if ((compact[i] == '&' || compact[i] == '|') && i + 1 < compact.size() &&
            compact[i + 1] == compact[i])
            ++i;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

void HVBeaconTriggerEvaluator::encode(fnd::KeyedEncoder& coder) const {
    coder.encode("triggerId", triggerId);
    coder.encode("triggerName", triggerName);
    // Written only when set, so that decoding finds no text under the key and leaves the optional
    // empty.
    if (triggerAction)
        coder.encode("triggerAction", *triggerAction);
    if (triggerCount)
        coder.encode("triggerCount", *triggerCount);
    coder.encode("triggerActions", fnd::Archived::arrayOf(triggerActions));
    coder.encode("count", count);
    if (changed)
        coder.encode("changed", *changed);
}

// ---- User defaults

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

// Registers the evaluator class before reading, because the dictionary holds archived evaluators.
// Anything but a dictionary under the key counts as nothing stored, so updateTriggersDictionary
// then starts from an empty one and overwrites it.
std::optional<fnd::Archived> HVBeaconModule::decodeTriggersDictionary() {
    HVBeaconTriggerEvaluator::registerClass();
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    auto archived = defaults.archivedObjectForKey(triggersKey);
    if (!archived || archived->kind() != fnd::Archived::Kind::Dictionary)
        return std::nullopt;
    return archived;
}

void HVBeaconModule::encodeTriggersWithDictionary(const fnd::Archived& dictionary) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setArchivedObject(dictionary, triggersKey);
    defaults.synchronize();
}

// Runs the read, the change and the write under one lock, so that two changes can't start from the
// same stored state and lose one of them. The callback edits the dictionary in place while the
// lock is held.
void HVBeaconModule::updateTriggersDictionary(const std::function<void(fnd::Archived& dictionary)>& change) {
    std::lock_guard lock(triggersMutex());
    auto dictionary = decodeTriggersDictionary().value_or(fnd::Archived::dictionary({}));
    change(dictionary);
    encodeTriggersWithDictionary(dictionary);
}

// The event's id as text, under which the module's evaluators are stored; a module without an
// event uses "0".
std::string HVBeaconModule::eventKey() const {
    auto event = this->event();
    return std::to_string(event ? event->idValue() : 0);
}

namespace {

// The dictionary with `key` set to `value` (or removed when value is null), entries kept in order.
fnd::Archived withEntry(const fnd::Archived& dictionary, const std::string& key,
                        std::optional<fnd::Archived> value) {
    // The entry keeps its place: setting "2" among "1", "2" and "3" changes the middle one, and a
    // missing key is appended. If the key occurs twice, the first is replaced and the later ones
    // are dropped.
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

// Merges the module's triggers into the set stored under its event. A stored evaluator whose id
// matches a current trigger gives way to a new one built from that trigger, so its count and
// changed date are not carried over; the others stay, and items that are not evaluators are
// dropped. With 1 and 2 stored and the triggers 2 and 3, the set becomes 1, a new 2 and 3.
void HVBeaconModule::updateUserDefaults() {
    const auto key = eventKey();
    const auto triggers = this->triggers();
    updateTriggersDictionary([&](fnd::Archived& dictionary) {
        std::vector<fnd::Archived> kept;
        if (const auto* stored = dictionary.find(key))
            for (const auto& item : stored->items()) {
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

// Removes the event's entry before rebuilding it, so that evaluators of triggers the module no
// longer has disappear, which updateUserDefaults alone would keep. The outer lock spans both
// steps; without it another thread could change the entry in between.
void HVBeaconModule::resetTriggersDictionary() {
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
    std::unordered_map<std::string, std::shared_ptr<HVBeaconTrigger>> lookup;
    for (const auto& trigger : triggers())
        lookup.emplace(trigger->id(), trigger);
    if (const auto& elements = json["elements"]; elements.isDictionary()) {
        if (const auto& removed = elements["delete"]; removed.isArray())
            for (const auto& identifier : removed.asArray()) {
                if (!identifier.isText())
                    continue;
                auto found = lookup.find(identifier.asText());
                if (found == lookup.end())
                    continue;
                auto trigger = found->second;
                // Out of the lookup before the list is read: an element with the same id in this
                // import then creates a new trigger instead of updating the deleted one.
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
                    if (auto found = lookup.find(element["_id"].asText()); found != lookup.end())
                        trigger = found->second;
                if (!trigger) {
                    trigger = HVBeaconTrigger::insertInManagedObjectContext(*context());
                    trigger->setModule(self<HVBeaconModule>());
                }
                // A failing element ends the import here: the user defaults stay as they were,
                // while changes already made in the context are not undone by this method.
                if (!trigger->parseJSON(element, parser, version, error))
                    return false;
            }
    }
    updateUserDefaults();
    auto& defaults = fnd::UserDefaults::standard();
    // Set by the first import that succeeds and read by exists(); later imports find it set and
    // skip the write.
    if (!defaults.boolForKey(existKey)) {
        defaults.setBool(true, existKey);
        defaults.synchronize();
    }
    return true;
}

// The urls in the order of the imported array, which the index of each action records.
std::vector<std::string> HVBeaconTrigger::sortedActions() const {
    auto list = actions();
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
    static const MapperOptionTable options{{"_id", MapperOptions::renamed("id")},
                                           {"triggerAction", MapperOptions::renamed("action")},
                                           {"triggerCount", MapperOptions::renamed("count")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Without an "actions" array the existing actions stay; an empty array deletes them all.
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
            // Counts skipped elements too, so the index is the position in the array: "a", "" and
            // "b" give a the index 0 and b the index 2. sortedActions only compares indexes, so
            // gaps don't matter.
            ++index;
        }
    }
    return true;
}
