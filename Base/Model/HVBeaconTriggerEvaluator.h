// The beacon monitor's state of one trigger: its expressions (white space removed, "&&" as "&" and "||" as
// "|"), its action links, how often it fired or counted and when; kept in the user defaults' archive.
#pragma once

#include "Platform/Foundation/Archive.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

    // What a firing trigger does outside the model: the application records the statistic "BEACON" with
    // the trigger id on the open event, and opens each link through its own URL handling.
    struct Services {
        std::function<void(const std::string& triggerId)> recordFiring;
        std::function<void(const std::string& url)> openURL;
    };
    static void setServices(Services services);

    // One evaluation against the beacons now in range: a true action expression fires the trigger and
    // counts, else a true count expression only counts. Both read the counter and date from before.
    void evaluateWithBeacons(const std::set<std::string>& beacons);
    // Fires: the statistic, then the action links in order.
    void pull() const;
    // The expression with every call of a known function replaced by "1" or "0"; nothing for nothing.
    std::optional<std::string> evaluateFunctionsWithQuery(const std::optional<std::string>& query,
                                                          const std::set<std::string>& beacons) const;
    // One call such as "countGE(3)"; false (logged) without "(" or for an unknown function.
    bool evaluateExpression(const std::string& call, const std::set<std::string>& beacons) const;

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
