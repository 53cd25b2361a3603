/*
 * Keeps the process's chosen locale behind a mutex and answers questions about a locale by asking
 * ICU. Setting a locale changes both the stored choice and ICU's default; with no choice stored,
 * the current locale is read from that default.
 */
#include "Platform/Foundation/Locale.h"

#include "Platform/Foundation/IcuDates.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <mutex>

namespace fnd {

namespace {

struct CurrentLocale {
    std::mutex mutex;
    std::optional<Locale> chosen;
};

CurrentLocale& currentLocale() {
    static CurrentLocale instance;
    return instance;
}

} // namespace

Locale::Locale(std::string_view identifier) : identifier_(identifier) {}

Locale Locale::current() {
    {
        std::lock_guard lock(currentLocale().mutex);
        if (currentLocale().chosen)
            return *currentLocale().chosen;
    }
    // ICU reads the environment (LC_ALL, LC_TIME, LANG) once and maps "C" to en_US_POSIX.
    return Locale(icu::Locale::getDefault().getName());
}

// The lock is held across the ICU call too, so two concurrent calls can't leave the stored choice
// and ICU's default naming different locales.
void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(currentLocale().mutex);
    currentLocale().chosen = locale;
    UErrorCode status = U_ZERO_ERROR;
    if (locale)
        icu::Locale::setDefault(icu_dates::icuLocale(*locale), status);
    else
        uloc_setDefault(nullptr, &status); // back to the environment's
}

std::string Locale::languageCode() const {
    return icu_dates::icuLocale(*this).getLanguage();
}

std::string Locale::countryCode() const {
    return icu_dates::icuLocale(*this).getCountry();
}

bool Locale::usesTwelveHourClock() const {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu_dates::icuLocale(*this)));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    // Also covers a null format, since the cast of a null pointer is null.
    if (!simple)
        return false;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    // Quoted letters are literal text: in "HH 'h' mm" the h is skipped and the answer is false,
    // while "h:mm a" returns at its first letter. A doubled quote toggles twice and changes
    // nothing.
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'h' || c == u'K' || c == u'a'))
            return true;
    }
    return false;
}

} // namespace fnd
