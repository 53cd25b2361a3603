// Text, date and collection helpers of the screens that Base/Core does not have: copies without null values,
// relative time texts, links for phone numbers, web, mail, postal addresses and files, the embedded video
// page, and the height a label needs.
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Forward.h"
#include "Platform/Graphics/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Calendar;
}
namespace ui {
class Label;
}

// A copy of an array or dictionary without null values, to any depth (a property list holds none).
fnd::Value valueWithoutNULLObject(const fnd::Value& value);

// "in 3 days", "2 h 5 min ago", "yesterday"... in the calendar; nothing under a second.
std::optional<std::string> stringTimeIntervalSinceNowInCalendar(fnd::Date date, const fnd::Calendar& calendar,
                                                                bool shortSymbols, fnd::Date now);

// "tel:" with the digits and "+" of the text, when the system can open it.
std::optional<std::string> phoneNumberURL(std::string_view text);
// The address with "http://" in front unless its scheme is http or https.
std::optional<std::string> websiteURL(std::string_view text);
// The escaped bare address, when the device can send mail.
std::optional<std::string> emailURL(std::string_view text, bool canSendMail);
// The web map search for a postal address.
std::string addressURL(std::string_view address);
// The escaped address of a remote file.
std::optional<std::string> fileURL(std::string_view text);

// The page that embeds the video of a video-site watch link, from the configured player
// (videoPlayerAddress); nothing without "watch?v=".
std::optional<std::string> youTubePathForSize(std::string_view link, gfx::Size size);
// The configuration's video player, else HVVideoPlayerAddress; without a trailing "/".
std::string videoPlayerAddress();

// The size the label's text needs within the size; height 0 when it does not fit.
gfx::Size sizeConstrainedToSize(const ui::Label& label, gfx::Size size);

// The host of the web map service, and the video player's address where the configuration names none.
inline constexpr std::string_view HVMapSearchHost = "maps.google.com";
inline constexpr std::string_view HVVideoPlayerAddress = "https://www.youtube.com";
