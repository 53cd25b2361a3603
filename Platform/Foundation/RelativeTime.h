// Relative time texts: how long ago (or how far ahead) a date lies, in words ("5 minutes ago", "Yesterday").
#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <string>

namespace fnd {

// "Just now" within 5 seconds; then seconds, minutes and hours ago; from one day on, whole calendar days of
// the calendar's time zone ("Yesterday", "3 days ago"), then weeks, months and years. Dates ahead read
// "In 5 minutes", "Tomorrow", "Next week". The texts come from the main bundle's "Localizable" table under
// "RelativeTime.*" keys (a format with one %d where there is a count), English when a key is missing.
std::string timeAgo(Date date, Date now, const Calendar& calendar);
// From the present, in the current calendar.
std::string timeAgo(Date date);

// The compact form for narrow rows: "now", "45s", "5m", "3h", "2d", "4w", "7mo", "1y" (the same for dates
// ahead).
std::string shortTimeAgo(Date date, Date now, const Calendar& calendar);

} // namespace fnd
