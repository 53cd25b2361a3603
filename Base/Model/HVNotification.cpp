/*
 * Fills a notification from two sources: an element of the server's list, mapped by a table that
 * depends on the version, or a push payload, read key by key. Both end by filling an empty title
 * from the event or a localized default. Push parsing tolerates missing or mistyped parts and
 * reports no error, while list parsing answers false and passes the error on.
 */
#include "Base/Model/HVNotification.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Value.h"

#include <charconv>

namespace {

MapperOptionTable notificationOptions(unsigned version) {
    return {{"date", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVNotification::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Kept for the life of the process and never destroyed, so the option tables are shared by all
    // calls.
    static auto& tables = *new VersionedOptionTables(notificationOptions);
    if (!mapJSON(json, *this, &tables.forVersion(version), 4, error))
        return false;
    fillMissingTitle();
    return true;
}

// Runs after the title has been read, since it replaces only an empty one. The event's name can be
// used only if the event is already linked; without an event or a name, the localized text is
// taken.
void HVNotification::fillMissingTitle() {
    if (!title().empty())
        return;
    auto event = this->event();
    auto name = event ? event->name() : std::string();
    setTitle(name.empty() ? fnd::Value(fnd::localizedString("global_notification")) : fnd::Value(name));
}

namespace {

const fnd::Value* nonEmptyText(const fnd::Value& container, std::string_view key) {
    const auto* value = container.find(key);
    return value && value->isText() && !value->asText().empty() ? value : nullptr;
}

// A number, or a text that holds a whole integer of 32 bits.
std::optional<std::int32_t> eventIdentifier(const fnd::Value& value) {
    if (value.isInteger() || value.isReal()) {
        double number = value.asReal();
        // The range is tested before the cast, as converting an out-of-range double is undefined;
        // NaN fails the test too. A fraction is dropped: 12.9 becomes 12.
        if (number >= INT32_MIN && number <= INT32_MAX)
            return static_cast<std::int32_t>(number);
        return std::nullopt;
    }
    if (!value.isText() || value.asText().empty())
        return std::nullopt;
    const auto& text = value.asText();
    std::int32_t number = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Checking the end refuses trailing characters: "12" gives 12, "12a" nothing. from_chars also
    // takes no leading blank or plus sign and reports overflow as a failure.
    if (failure != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace

void HVNotification::parseRemoteNotification(const fnd::Value& payload) {
    if (!payload.isDictionary())
        return;
    if (const auto* aps = payload.find("aps"); aps && aps->isDictionary()) {
        // What the visitor is shown: no control or direction-override character of the sender's.
        const auto& alert = (*aps)["alert"];
        if (alert.isText())
            setMessage(fnd::Value(shownText(alert.asText())));
        else if (alert.isDictionary() && alert["body"].isText())
            setMessage(fnd::Value(shownText(alert["body"].asText())));
    }
    if (const auto* a = payload.find("a"); a && a->isDictionary()) {
        if (const auto* value = a->find("a1"))
            if (auto id = eventIdentifier(*value))
                setEventIdValue(*id);
        const std::pair<const char*, void (HVNotification::*)(const fnd::Value&)> texts[] = {
            {"a2", &HVNotification::setModule}, {"a3", &HVNotification::setSubmodule},
            {"a4", &HVNotification::setTarget}, {"a5", &HVNotification::setModuleId},
            {"a6", &HVNotification::setTitle},  {"a7", &HVNotification::setId},
        };
        // Absent, empty or non-text values leave the attribute as it was. Only the title, which is
        // displayed, goes through shownText; identifiers are stored exactly as sent so that they
        // still match.
        for (const auto& [key, setter] : texts)
            if (const auto* value = nonEmptyText(*a, key))
                (this->*setter)(setter == &HVNotification::setTitle ? fnd::Value(shownText(value->asText()))
                                                                    : *value);
    }
    setDate(fnd::Value(fnd::Clock::current()->date()));
    // Must follow the reading of "a6", or the default would be set before the sender's title is
    // known.
    fillMissingTitle();
    if (id().empty())
        setId(fnd::Value(fnd::makeUuidString()));
    setUnreadValue(true);
    setHiddenValue(false);
}

std::optional<std::string> HVNotification::idFromRemoteNotification(const fnd::Value& payload) {
    // An empty text is answered as it is, whereas parseRemoteNotification gives such a
    // notification a new UUID.
    const auto& value = payload["a"]["a7"];
    if (!value.isText())
        return std::nullopt;
    return std::string(value.asText());
}
