// Hands addresses to the desktop: the handler of an address's scheme opens it (xdg-open), and whether a
// scheme has a handler is asked of the desktop's MIME database (xdg-mime). The window program installs it.
#pragma once

#include <string>

namespace ui {

class Application;

// Makes the application's openURL go to the desktop and its canOpenURL ask the desktop.
void installDesktopURLOpener(Application& application);

// Starts xdg-open with the address as its one argument; false when the address has no scheme, holds a
// control character, or the program cannot be started.
bool openURLWithDesktop(const std::string& url);

} // namespace ui
