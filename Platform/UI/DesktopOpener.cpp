#include "Platform/UI/DesktopOpener.h"

#include "Platform/Foundation/Process.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace ui {

namespace {

bool isSchemeText(const std::string& scheme) {
    return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
           std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '+' || c == '-' || c == '.';
           });
}

} // namespace

bool openURLWithDesktop(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || !isSchemeText(url.substr(0, colon)))
        return false;
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    return fnd::spawnDetached({"xdg-open", url});
}

bool desktopHasHandlerForScheme(const std::string& scheme) {
    if (!isSchemeText(scheme))
        return false;
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    auto found = known.find(scheme);
    if (found != known.end())
        return found->second;
    auto answer = fnd::runAndCapture({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme});
    bool has = answer && answer->find_first_not_of(" \t\r\n") != std::string::npos;
    known[scheme] = has;
    return has;
}

void installDesktopURLOpener(Application& application) {
    application.setURLOpener(openURLWithDesktop);
    application.setCanOpenURLHook(desktopHasHandlerForScheme);
}

} // namespace ui
