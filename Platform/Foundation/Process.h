// Runs desktop helper programs (xdg-open, xdg-mime, xdg-email) with their arguments passed as they are,
// never through a shell, so no address or text handed over can add a command or an option.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fnd {

// Starts the program (found on PATH) with the arguments and does not wait for it; the child is reaped on a
// thread of its own. False when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

// Runs the program, waits for it and returns what it wrote on standard output; nothing when it could not
// be started or did not exit with status 0. Its standard error is dropped.
std::optional<std::string> runAndCapture(const std::vector<std::string>& argv);

// Whether the desktop names a handler for addresses of the scheme (x-scheme-handler/<scheme> in its MIME
// applications lists or caches, as xdg-mime reads them); read once per scheme. False for a text that is no
// scheme.
bool desktopHasHandlerForScheme(const std::string& scheme);
// Forgets the answers read, so that the next question reads the lists again (a bench's first opening).
void forgetDesktopHandlers();
// A URL scheme: a letter followed by letters, digits, "+", "-" or ".".
bool isURLScheme(const std::string& scheme);

} // namespace fnd
