#include "Base/Model/HVBeaconTriggerEvaluator.h"

#include "Base/Model/HVBeaconTrigger.h"

#include <cctype>
#include <mutex>

HVBeaconTriggerEvaluator::HVBeaconTriggerEvaluator(const HVBeaconTrigger& trigger)
    : triggerId(trigger.id()), triggerName(trigger.name()), triggerAction(clean(trigger.action())),
      triggerCount(clean(trigger.count())), triggerActions(trigger.sortedActions()) {}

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
    if (triggerAction)
        coder.encode("triggerAction", *triggerAction);
    if (triggerCount)
        coder.encode("triggerCount", *triggerCount);
    coder.encode("triggerActions", fnd::Archived::arrayOf(triggerActions));
    coder.encode("count", count);
    if (changed)
        coder.encode("changed", *changed);
}
