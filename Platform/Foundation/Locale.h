// A locale by identifier ("en_US", "fr_FR", "en_US_POSIX"): language, region and the clock it shows times
// with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class Locale {
public:
    explicit Locale(std::string_view identifier);

    // The user's locale: the one given to setCurrent, else the environment's (LC_ALL, LC_TIME, LANG; "C"
    // reads as "en_US_POSIX"). Setting it also makes it ICU's default, so that text folding and collation
    // follow.
    static Locale current();
    static void setCurrent(std::optional<Locale> locale);

    const std::string& identifier() const { return identifier_; }
    // "fr" of "fr_FR"; "" when there is none.
    std::string languageCode() const;
    // "FR" of "fr_FR"; "" when there is none.
    std::string countryCode() const;
    // Whether the locale's own short time form is on a twelve-hour clock ("h:mm a").
    bool usesTwelveHourClock() const;

    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

} // namespace fnd
