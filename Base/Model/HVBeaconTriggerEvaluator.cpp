/*
 * Decides on each ranging pass whether a trigger fires, only counts or does nothing, and saves
 * that state to an archive. evaluateWithBeacons has evaluateFunctionsWithQuery replace each call
 * through evaluateExpression, then evaluates the remaining digits and operators. When the action
 * expression holds, pull reports the firing through services that all evaluators share. An
 * evaluator is built from a trigger with a count of 0 and no date, or from a decoder with its
 * saved state.
 */
#include "Base/Model/HVBeaconTriggerEvaluator.h"

#include "Base/Model/HVBeaconQuery.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"

#include <cctype>
#include <limits>
#include <mutex>

HVBeaconTriggerEvaluator::HVBeaconTriggerEvaluator(const HVBeaconTrigger& trigger)
    : triggerId(trigger.id()), triggerName(trigger.name()), triggerAction(clean(trigger.action())),
      triggerCount(clean(trigger.count())), triggerActions(trigger.sortedActions()) {}

HVBeaconTriggerEvaluator::HVBeaconTriggerEvaluator(const fnd::KeyedDecoder& coder) {
    triggerId = coder.decodeValue("triggerId").textOr("");
    triggerName = coder.decodeValue("triggerName").textOr("");
    // Encoding leaves out a missing expression, so it stays unset here and evaluates to false
    // later.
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

// White space goes first so that split operators meet: "1 & & 0" becomes "1&&0" and then "1&0".
// Pairs are joined only once, from the left, so "&&&" becomes "&&".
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

// The keys must stay the same as in the decoding constructor, or archives already saved lose those
// fields.
void HVBeaconTriggerEvaluator::encode(fnd::KeyedEncoder& coder) const {
    coder.encode("triggerId", triggerId);
    coder.encode("triggerName", triggerName);
    if (triggerAction)
        coder.encode("triggerAction", *triggerAction);
    if (triggerCount)
        coder.encode("triggerCount", *triggerCount);
    coder.encode("triggerActions", fnd::Archived::arrayOf(triggerActions));
    coder.encode("count", count);
    if (changed)
        coder.encode("changed", *changed);
}

namespace {

HVBeaconTriggerEvaluator::Services& firingServices() {
    // Both functions are empty until setServices runs; pull tests each before calling it.
    static HVBeaconTriggerEvaluator::Services services;
    return services;
}

} // namespace

void HVBeaconTriggerEvaluator::setServices(Services services) {
    firingServices() = std::move(services);
}

bool HVBeaconTriggerEvaluator::evaluateExpression(const std::string& call,
                                                  const std::set<std::string>& beacons) const {
    const auto open = call.find('(');
    if (open == std::string::npos) {
        fnd::log("The beacon expression '{}' calls no function.", call);
        return false;
    }
    const auto key = call.substr(0, open);
    auto function = HVQueryFunction::functionWithKey(key);
    if (!function) {
        fnd::log("No beacon function is named '{}'.", key);
        return false;
    }
    // The test sees the count and date from before this pass. For "countGE(3)" the "(" is at 7 and
    // the size is 10, so one character from 8, "3", becomes the value.
    HVQueryFunctionArguments arguments;
    arguments.beacons = beacons;
    arguments.count = count;
    arguments.changed = changed;
    // Between the "(" and the closing parenthesis, the last character.
    if (call.size() > open + 1)
        arguments.value = call.substr(open + 1, call.size() - open - 2);
    return function->evaluate()(arguments);
}

std::optional<std::string>
HVBeaconTriggerEvaluator::evaluateFunctionsWithQuery(const std::optional<std::string>& query,
                                                     const std::set<std::string>& beacons) const {
    if (!query)
        return std::nullopt;
    const std::string& text = *query;
    std::string result;
    std::size_t done = 0;
    // Copies the text between the calls unchanged and puts one digit for each call. With "a" in
    // range and a count of 2, "beacon(a)&countGE(3)" becomes "1&0".
    for (const auto& call : HVBeaconQueryEvaluating::findCalls(text)) {
        result.append(text, done, call.start - done);
        result += evaluateExpression(text.substr(call.start, call.length), beacons) ? '1' : '0';
        done = call.start + call.length;
    }
    result.append(text, done);
    return result;
}

void HVBeaconTriggerEvaluator::evaluateWithBeacons(const std::set<std::string>& beacons) {
    // A missing expression never holds.
    auto holds = [&](const std::optional<std::string>& expression) {
        auto replaced = evaluateFunctionsWithQuery(expression, beacons);
        return replaced && HVBeaconQueryEvaluating::evaluate(HVBeaconQueryEvaluating::postfix(*replaced));
    };
    // The count expression is tried only when the action fails, so one pass adds at most 1. With
    // action "countGE(2)" and count "beacon(a)", and "a" always in range, the first two passes
    // raise the count to 2 and the third fires and makes it 3.
    bool counts = holds(triggerAction);
    if (counts)
        pull();
    else
        counts = holds(triggerCount);
    if (!counts)
        return;
    // Stops at the limit, since going past it would be signed overflow.
    if (count < std::numeric_limits<std::int64_t>::max())
        ++count;
    // Set on passes that only count too, so interval() measures from the last count or firing,
    // whichever came later.
    changed = fnd::Clock::current()->date();
}

// The two services are independent: links open even if no recordFiring is set. The count and date
// are not touched here but by evaluateWithBeacons, after this returns.
void HVBeaconTriggerEvaluator::pull() const {
    const auto& services = firingServices();
    if (services.recordFiring)
        services.recordFiring(triggerId);
    for (const auto& url : triggerActions)
        if (services.openURL)
            services.openURL(url);
}
