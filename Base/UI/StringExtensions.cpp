/*
 * Turns values and user-entered text into forms the interface can use: data without nulls,
 * relative times, URLs, a page that embeds a video, and label sizes. The functions keep no state
 * of their own, though some consult the application, its configuration or the localized strings.
 * The website, mail, map and file functions share one escaping helper, while the video identifier
 * gets a stricter encoding. Functions returning an optional use an empty result to say that there
 * is nothing to show or open.
 */
#include "Base/UI/StringExtensions.h"

#include "Base/Core/HVAppConfig.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Label.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include <cctype>

namespace {

// Escapes what may not stand in a URL, leaving its delimiters (":/?#[]@!$&'()*+,;=") and "%" alone.
std::string addingPercentEscapes(std::string_view text) {
    // Keeping "%" means text that is already escaped is not escaped twice: "a%20b" passes
    // unchanged.
    static constexpr std::string_view keep = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    // Works on bytes, so a UTF-8 "é" becomes "%C3%A9". The unsigned type matters, as std::isalnum
    // is undefined for negative values.
    for (unsigned char c : text) {
        if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

fnd::Value valueWithoutNULLObject(const fnd::Value& value) {
    // Nulls are dropped at every depth, but a container left empty stays: [1, null, {"a": null}]
    // becomes [1, {}]. A null passed in directly has no container to be dropped from and is
    // returned as it is.
    if (value.isArray()) {
        fnd::Array out;
        for (const auto& item : value.asArray())
            if (!item.isNull())
                out.push_back(valueWithoutNULLObject(item));
        return fnd::Value(std::move(out));
    }
    if (value.isDictionary()) {
        fnd::Dictionary out;
        for (const auto& [key, item] : value.asDictionary())
            if (!item.isNull())
                out.set(key, valueWithoutNULLObject(item));
        return fnd::Value(std::move(out));
    }
    return value;
}

std::optional<std::string> stringTimeIntervalSinceNowInCalendar(fnd::Date date, const fnd::Calendar& calendar,
                                                                bool shortSymbols, fnd::Date now) {
    bool past = date - now < 0;
    std::string direction = fnd::localizedString(past ? "schl_in_the_past" : "schl_in_the_future");
    auto c = calendar.components(fnd::UnitDay | fnd::UnitHour | fnd::UnitMinute | fnd::UnitSecond, date, now);
    // The components run from the date to now, so their sign depends on the direction. It is
    // dropped here because the wording comes from `past`.
    long long days = std::llabs(c.day.value_or(0)), hours = std::llabs(c.hour.value_or(0));
    long long minutes = std::llabs(c.minute.value_or(0)), seconds = std::llabs(c.second.value_or(0));
    // One day has a phrase of its own that already tells the direction, and the remaining hours
    // are ignored: 1 day and 5 hours ahead is still "schl_tomorrow".
    if (days == 1)
        return fnd::localizedString(past ? "schl_yesterday" : "schl_tomorrow");
    if (days > 1)
        return fnd::formatLocalized(
            direction, fnd::localizedFormat(shortSymbols ? "schl_days_symbol" : "schl_days", days));
    std::string amount;
    if (hours)
        amount += fnd::localizedFormat(
            shortSymbols ? "schl_hours_symbol" : (hours == 1 ? "schl_hour" : "schl_hours"), hours);
    if (minutes) {
        // Only the long forms are separated by a space; the symbols are joined directly.
        if (!shortSymbols && !amount.empty())
            amount += " ";
        amount += fnd::localizedFormat(
            shortSymbols ? "schl_minutes_symbol" : (minutes == 1 ? "schl_minute" : "schl_minutes"), minutes);
    }
    // Seconds count only when there are neither hours nor minutes: 5 minutes 40 seconds is shown
    // as 5 minutes.
    if (amount.empty() && seconds)
        amount += fnd::localizedFormat(
            shortSymbols ? "schl_seconds_symbol" : (seconds == 1 ? "schl_second" : "schl_seconds"), seconds);
    // Less than a second either way leaves nothing to say.
    if (amount.empty())
        return std::nullopt;
    return fnd::formatLocalized(direction, amount);
}

std::optional<std::string> phoneNumberURL(std::string_view text) {
    std::string digits;
    // Spaces, brackets, dashes and letters are dropped: "+12 (34) 5-6" gives "tel:+123456".
    for (unsigned char c : text)
        if (std::isdigit(c) || c == '+')
            digits += static_cast<char>(c);
    std::string url = "tel:" + digits;
    if (!ui::Application::shared().canOpenURL(url))
        return std::nullopt;
    return url;
}

std::optional<std::string> websiteURL(std::string_view text) {
    std::string escaped = addingPercentEscapes(text);
    std::size_t colon = escaped.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : lowercase(escaped.substr(0, colon));
    if (scheme == "http" || scheme == "https")
        return escaped;
    return "http://" + escaped;
}

std::optional<std::string> emailURL(std::string_view text, bool canSendMail) {
    if (!canSendMail)
        return std::nullopt;
    // No scheme is put in front; the caller gets the escaped text alone.
    return addingPercentEscapes(text);
}

std::string addressURL(std::string_view address) {
    return addingPercentEscapes(fmt::format("http://{}/maps?q={}", HVMapSearchHost, address));
}

std::optional<std::string> fileURL(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    return addingPercentEscapes(text);
}

std::string videoPlayerAddress() {
    auto config = HVAppConfig::current();
    // The built-in address serves both when there is no configuration and when the configuration
    // names no player.
    std::string address(config ? config->videoPlayerAddress().value_or(std::string(HVVideoPlayerAddress))
                               : std::string(HVVideoPlayerAddress));
    // Trailing slashes go because the caller appends "/embed/", which would otherwise follow a
    // second slash.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::optional<std::string> youTubePathForSize(std::string_view link, gfx::Size size) {
    static constexpr std::string_view marker = "watch?v=";
    std::size_t at = link.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = link.substr(at + marker.size());
    // The identifier is server data: it is percent-encoded, so that it stays one path segment of the player's
    // address and can neither close the markup's attribute nor add markup.
    std::string id;
    // The identifier ends at the next parameter: "watch?v=ab1&t=5" gives "ab1". Without an "&",
    // find returns npos and substr takes the whole rest.
    for (unsigned char c : rest.substr(0, rest.find('&'))) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            id += static_cast<char>(c);
        else
            id += fmt::format("%{:02X}", c);
    }
    // Fractions are cut off, so the frame is never wider or taller than the given size: 320.7
    // becomes 320.
    int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // The player's embed page in a frame: it plays in the page, with its controls.
    std::string player = fmt::format("{}/embed/{}", videoPlayerAddress(), id);
    return fmt::format(
        "<html><head><meta name=\"viewport\" content=\"initial-scale = 1.0, user-scalable = no, width = "
        "{0}\"/>"
        "</head><body style=\"background:transparent;margin-top:0px;margin-left:0px\">"
        "<iframe width=\"{0}\" height=\"{1}\" src=\"{2}\" frameborder=\"0\" allow=\"autoplay; fullscreen\" "
        "allowfullscreen></iframe></body></html>",
        w, h, player);
}

gfx::Size sizeConstrainedToSize(const ui::Label& label, gfx::Size size) {
    gfx::Size measured = label.sizeThatFits(size);
    // A line count of 0 sets no limit, so only a positive one caps the height.
    if (label.numberOfLines() > 0) {
        // Relies on a descender below zero: 12 - (-3) makes a line of 15, and two lines cap the
        // height at 30.
        double line = label.font().ascender() - label.font().descender();
        measured.height = std::min(measured.height, label.numberOfLines() * line);
    }
    // A height of 0 tells the caller that the text does not fit; the measured width is still
    // returned.
    if (measured.height > size.height)
        return {measured.width, 0};
    return measured;
}
