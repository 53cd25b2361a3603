// Conversions between our date, zone and locale values and ICU's, for the date sources only (keeps ICU out of
// the public headers).
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

namespace fnd::icu_dates {

inline icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU counts milliseconds.
inline UDate udate(Date date) {
    return date.seconds * 1000.0;
}
inline Date fromUDate(UDate value) {
    return Date(value / 1000.0);
}

inline icu::Locale icuLocale(const Locale& locale) {
    return icu::Locale::createFromName(locale.identifier().c_str());
}

std::unique_ptr<icu::TimeZone> icuZone(const TimeZone& zone);

} // namespace fnd::icu_dates
