// The beacon module: triggers with their actions, mirrored into the user defaults for the beacon monitor,
// which runs also when no event is open.
#pragma once

#include "Base/Model/_HVBeaconModule.h"
#include "Platform/Foundation/Archive.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

class HVBeaconModule : public _HVBeaconModule {
public:
    static constexpr const char* existKey = "HVBeaconModuleExistUserDefaultsKey";
    static constexpr const char* beaconsKey = "HVBeaconModuleBeaconsUserDefaultsKey";
    static constexpr const char* triggersKey = "HVBeaconModuleTriggersUserDefaultsKey";

    // Whether a beacon module was ever imported on this device.
    static bool exists();
    // The beacons in range at the last ranging; empty when none were saved.
    static std::set<std::string> decodeBeacons();
    static void encodeBeacons(const std::set<std::string>& beacons);

    // The evaluators per event ("<eventId>" -> set of HVBeaconTriggerEvaluator); nothing when none stored.
    static std::optional<fnd::Archived> decodeTriggersDictionary();
    static void encodeTriggersWithDictionary(const fnd::Archived& dictionary);
    // Reads, changes and writes the evaluators as one step: the import and the ranging both go through
    // here, so that neither loses the other's update.
    static void updateTriggersDictionary(const std::function<void(fnd::Archived& dictionary)>& change);

    // One ranging pass: every stored evaluator of every event evaluated against the beacons now in range,
    // and stored again with its counter, as one step under the import's lock.
    static void evaluateTriggersWithBeacons(const std::set<std::string>& beacons);

    // Replaces this event's evaluators of the current triggers by fresh ones (others stay).
    void updateUserDefaults();
    // Drops every evaluator of this event, then refreshes.
    void resetTriggersDictionary();

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

private:
    std::string eventKey() const;
};
