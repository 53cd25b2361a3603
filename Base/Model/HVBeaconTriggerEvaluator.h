// The beacon monitor's state of one trigger: its expressions (white space removed, "&&" as "&" and "||" as
// "|"), its action links, how often it fired or counted and when; kept in the user defaults' archive.
#pragma once

#include "Platform/Foundation/Archive.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HVBeaconTrigger;

class HVBeaconTriggerEvaluator : public fnd::Archivable {
public:
    explicit HVBeaconTriggerEvaluator(const HVBeaconTrigger& trigger);
    explicit HVBeaconTriggerEvaluator(const fnd::KeyedDecoder& coder);

    static constexpr const char* className = "HVBeaconTriggerEvaluator";
    // Makes archives of evaluators readable; called before the first read.
    static void registerClass();

    // Every run of white space removed, then "&&" -> "&" and "||" -> "|"; nothing for an empty result.
    static std::optional<std::string> clean(const std::string& expression);

    std::string archiveClassName() const override { return className; }
    void encode(fnd::KeyedEncoder& coder) const override;

    std::string triggerId;
    std::string triggerName;
    std::optional<std::string> triggerAction;
    std::optional<std::string> triggerCount;
    std::vector<std::string> triggerActions;
    std::int64_t count = 0;
    std::optional<fnd::Date> changed;
};
