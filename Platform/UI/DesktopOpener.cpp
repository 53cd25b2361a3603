/*
 * Hands an address to xdg-open once its scheme passes a check, and plugs this and a scheme lookup
 * into the application.
 */
#include "Platform/UI/DesktopOpener.h"

#include "Platform/Foundation/Process.h"
#include "Platform/UI/Application.h"

#include <algorithm>

namespace ui {

bool openURLWithDesktop(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || !fnd::isURLScheme(url.substr(0, colon)))
        return false;
    // Taking unsigned char matters: as signed values, UTF-8 bytes from 0x80 up would be negative
    // and count as control characters.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    return fnd::spawnDetached({"xdg-open", url});
}

void installDesktopURLOpener(Application& application) {
    application.setURLOpener(openURLWithDesktop);
    application.setCanOpenURLHook(fnd::desktopHasHandlerForScheme);
}

} // namespace ui
