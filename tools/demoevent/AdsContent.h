// The demo event's ads: the reply of "data/advert" (placements on the catalogue screens, the menu and the
// screen saver), the pictures it names, and the kiosk screen saver's entry of the event.
#pragma once

#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <functional>
#include <string>

namespace demoevent {

// The "screensaver" entry of the event JSON (API 3): read only on a kiosk pad.
fnd::Value screenSaverEntry();
// The ads reply; `url` makes the address of a shipped file.
fnd::Value adsReply(const std::function<std::string(const std::string&)>& url);
// Draws every picture the ads reply names into the folder.
void drawAdPictures(const std::filesystem::path& folder);

} // namespace demoevent
