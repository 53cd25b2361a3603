// A page of the browser engine (WebKitGTK) that a web view shows: its loading, script dialogs, navigations,
// pixels and input. The engine's libraries are opened, and its display found or started, when the first page
// is asked for, off the main loop; nothing of them loads with the program. Only WebView.cpp includes this
// (and the tests of the engine).
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;

namespace ui {

// What a page tells the web view that shows it, always on the main thread.
class WebEnginePageClient {
public:
    virtual ~WebEnginePageClient() = default;
    // A navigation of the main frame about to start; false leaves it. `clicked`: the user followed a link.
    virtual bool enginePageShouldNavigate(const std::string& url, bool clicked) = 0;
    virtual void enginePageDidStart() = 0;
    virtual void enginePageDidFinish() = 0;
    // `status`: the HTTP status of a server's refusal, 0 for other failures.
    virtual void enginePageDidFail(int code, const std::string& message, int status) = 0;
    virtual void enginePageAlert(const std::string& message) = 0;
    virtual bool enginePageConfirm(const std::string& message) = 0;
    virtual std::optional<std::string> enginePagePrompt(const std::string& message,
                                                        const std::string& defaultText) = 0;
    // New pixels to show.
    virtual void enginePageNeedsDisplay() = 0;
};

class WebEnginePage {
public:
    // Codes of the failures the page reports beside the engine's own.
    static constexpr int ErrorBadServerResponse = -1011;
    static constexpr int ErrorBadCertificate = -1202;
    static constexpr int ErrorWebProcessEnded = -1300;
    static constexpr int ErrorEngineMissing = -1301;

    // Whether the engine can run here (its libraries open and a display is there or could be started);
    // otherwise why not in `why`. The first call does the work, or waits for it when startSoon began it.
    static bool isAvailable(std::string* why = nullptr);
    // Starts the engine without holding the main loop (the libraries and the display on a thread of their
    // own): `ready` runs on the main loop once isAvailable answers at once, right away when it does already.
    static void startSoon(std::function<void()> ready);
    static bool isStarted();
    // Where cookies and site storage live, and the engine's cache (set before the first page; by default
    // folders of the application's data and cache folders).
    static void setDataFolders(const std::string& data, const std::string& cache);
    // Whether the engine draws on the desktop's display (the window's) rather than a virtual one of its own.
    static void setUsesDesktopDisplay(bool desktop);

    // Null when the engine is not available.
    static std::unique_ptr<WebEnginePage> make(WebEnginePageClient& client);
    virtual ~WebEnginePage() = default;

    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual bool isLoading() const = 0;
    virtual std::string url() const = 0;
    virtual std::string title() const = 0;

    // The size in points and the screen's scale the page draws at.
    virtual void setSize(gfx::Size size, double scale) = 0;
    // Draws the page at the origin of `cr`, in points.
    virtual void draw(cairo_t* cr) = 0;

    // Input, in points of the page's view.
    virtual void click(gfx::Point point) = 0;
    virtual void scroll(gfx::Point point, double dx, double dy) = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void pressReturn() = 0;

    // Runs a script in the page; `done` gets its result as text, or nothing when it threw.
    virtual void evaluateScript(const std::string& script,
                                std::function<void(std::optional<std::string> result)> done) = 0;
    // Ends the page's web process, as a crash would.
    virtual void terminateWebProcess() = 0;
};

} // namespace ui
