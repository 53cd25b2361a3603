#include "Platform/UI/WebEngine.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Markup.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/VirtualDisplay.h"

// The engine's headers for their types and constants only: every function of GTK and WebKit is called
// through the table below, filled when the first page is made. The casts stay plain (no type lookups).
#define G_DISABLE_CAST_CHECKS
#include <webkit2/webkit2.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cairo.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <poll.h>
#include <thread>
#include <utility>
#include <vector>

namespace ui {

namespace {

#define SARVIK_WEB_ENGINE_FUNCTIONS(X)                                                                       \
    X(gtk_init_check)                                                                                        \
    X(gtk_window_new)                                                                                        \
    X(gtk_window_move)                                                                                       \
    X(gtk_window_resize)                                                                                     \
    X(gtk_container_add)                                                                                     \
    X(gtk_widget_show_all)                                                                                   \
    X(gtk_widget_draw)                                                                                       \
    X(gtk_widget_get_window)                                                                                 \
    X(gtk_widget_destroy)                                                                                    \
    X(gtk_widget_grab_focus)                                                                                 \
    X(gtk_main_do_event)                                                                                     \
    X(gdk_screen_get_default)                                                                                \
    X(gdk_screen_set_resolution)                                                                             \
    X(gdk_display_get_default)                                                                               \
    X(gdk_display_get_default_seat)                                                                          \
    X(gdk_seat_get_pointer)                                                                                  \
    X(gdk_seat_get_keyboard)                                                                                 \
    X(gdk_event_new)                                                                                         \
    X(gdk_event_free)                                                                                        \
    X(gdk_event_set_device)                                                                                  \
    X(webkit_web_view_get_type)                                                                              \
    X(webkit_website_data_manager_new)                                                                       \
    X(webkit_website_data_manager_set_tls_errors_policy)                                                     \
    X(webkit_web_context_new_with_website_data_manager)                                                      \
    X(webkit_web_context_get_cookie_manager)                                                                 \
    X(webkit_cookie_manager_set_persistent_storage)                                                          \
    X(webkit_settings_new)                                                                                   \
    X(webkit_settings_set_hardware_acceleration_policy)                                                      \
    X(webkit_settings_set_enable_smooth_scrolling)                                                           \
    X(webkit_settings_set_allow_file_access_from_file_urls)                                                  \
    X(webkit_settings_set_allow_universal_access_from_file_urls)                                             \
    X(webkit_settings_set_media_playback_requires_user_gesture)                                              \
    X(webkit_web_view_load_uri)                                                                              \
    X(webkit_web_view_load_html)                                                                             \
    X(webkit_web_view_load_alternate_html)                                                                   \
    X(webkit_web_view_stop_loading)                                                                          \
    X(webkit_web_view_reload)                                                                                \
    X(webkit_web_view_can_go_back)                                                                           \
    X(webkit_web_view_go_back)                                                                               \
    X(webkit_web_view_is_loading)                                                                            \
    X(webkit_web_view_get_uri)                                                                               \
    X(webkit_web_view_get_main_resource)                                                                     \
    X(webkit_web_resource_get_response)                                                                      \
    X(webkit_uri_response_get_status_code)                                                                   \
    X(webkit_web_view_get_title)                                                                             \
    X(webkit_web_view_set_zoom_level)                                                                        \
    X(webkit_web_view_evaluate_javascript)                                                                   \
    X(webkit_web_view_evaluate_javascript_finish)                                                            \
    X(webkit_web_view_terminate_web_process)                                                                 \
    X(webkit_web_view_execute_editing_command_with_argument)                                                 \
    X(webkit_script_dialog_get_dialog_type)                                                                  \
    X(webkit_script_dialog_get_message)                                                                      \
    X(webkit_script_dialog_prompt_get_default_text)                                                          \
    X(webkit_script_dialog_prompt_set_text)                                                                  \
    X(webkit_script_dialog_confirm_set_confirmed)                                                            \
    X(webkit_script_dialog_close)                                                                            \
    X(webkit_script_dialog_ref)                                                                              \
    X(webkit_script_dialog_unref)                                                                            \
    X(webkit_navigation_policy_decision_get_navigation_action)                                               \
    X(webkit_navigation_action_get_request)                                                                  \
    X(webkit_navigation_action_get_navigation_type)                                                          \
    X(webkit_navigation_action_is_user_gesture)                                                              \
    X(webkit_uri_request_get_uri)                                                                            \
    X(webkit_policy_decision_ignore)                                                                         \
    X(webkit_policy_decision_use)                                                                            \
    X(jsc_value_is_undefined)                                                                                \
    X(jsc_value_to_string)                                                                                   \
    X(g_bus_get_sync)

SARVIK_DYNAMIC_TABLE(WebEngineLibrary, SARVIK_WEB_ENGINE_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(WebEngineLibrary, webEngineLibrary, "libwebkit2gtk-4.1.so.0",
                      SARVIK_WEB_ENGINE_FUNCTIONS)

#define SARVIK_WEB_ENGINE_GL_FUNCTIONS(X)                                                                    \
    X(eglGetPlatformDisplay)                                                                                 \
    X(eglInitialize)

SARVIK_DYNAMIC_TABLE(WebEngineGL, SARVIK_WEB_ENGINE_GL_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(WebEngineGL, webEngineGL, "libEGL.so.1", SARVIK_WEB_ENGINE_GL_FUNCTIONS)

// The engine's context opens a GL display even for pages drawn in software, and the driver it loads (with its
// shader compiler, a library of some hundred megabytes) takes most of a second to load and set up. Loaded
// here off the main loop, on a display of its own that stays open (closing it would unload the driver), it is
// in place when the engine's display opens on the main loop. Nothing depends on it: where it fails, the
// engine loads the driver itself.
void warmGLDriver() {
    const WebEngineGL& gl = webEngineGL();
    if (!gl.error.empty())
        return;
    EGLDisplay display =
        gl.eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY)
        gl.eglInitialize(display, nullptr, nullptr);
}

// What GTK would set up for the engine's window that it has no use for, at a cost to the main loop: the
// accessibility bridge (most of a second where no assistive technology runs; the window is never on screen,
// its pages are drawn into the application's views) and GDK's GL (the engine draws in software). A choice
// made in the environment stands.
void setToolkitEnvironment() {
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_GL", "disable", 0);
}

struct WebEngineSettings {
    std::string dataFolder, cacheFolder;
    bool desktopDisplay = false;
};

WebEngineSettings& webEngineSettings() {
    static WebEngineSettings settings;
    return settings;
}

// GLib's main context, which GTK and the engine run on, pumped by the main run loop: on each pass everything
// ready is dispatched, and the loop sleeps on GLib's descriptors no longer than its next timeout.
class GLibPump {
public:
    void install() {
        fnd::RunLoop::main().addPollHook([this] { return pump(); });
    }

private:
    double pump() {
        GMainContext* context = g_main_context_default();
        if (!g_main_context_acquire(context))
            return 0.005;
        gint timeout = -1;
        // Bounded in rounds and in time, so that neither a source that is always ready nor a run of slow ones
        // holds the loop: what is left is dispatched on its next pass, which comes at once.
        const auto until = std::chrono::steady_clock::now() + PumpSlice;
        for (int round = 0; round < 64; ++round) {
            if (round > 0 && std::chrono::steady_clock::now() >= until)
                break;
            gint priority = 0;
            g_main_context_prepare(context, &priority);
            gint count = 0;
            while ((count = g_main_context_query(context, priority, &timeout, fds_.data(),
                                                 static_cast<gint>(fds_.size()))) >
                   static_cast<gint>(fds_.size()))
                fds_.resize(count);
            if (count > 0)
                ::poll(reinterpret_cast<pollfd*>(fds_.data()), count, 0);
            if (!g_main_context_check(context, priority, fds_.data(), count)) {
                watch(count);
                break;
            }
            g_main_context_dispatch(context);
            timeout = 0;
        }
        g_main_context_release(context);
        return timeout < 0 ? -1 : timeout / 1000.0;
    }

    // The loop wakes for GLib's descriptors; the next pass dispatches them.
    void watch(int count) {
        std::map<int, unsigned> wanted;
        for (int i = 0; i < count; ++i) {
            unsigned events = 0;
            if (fds_[i].events & G_IO_IN)
                events |= fnd::FdRead;
            if (fds_[i].events & G_IO_OUT)
                events |= fnd::FdWrite;
            wanted[fds_[i].fd] |= events;
        }
        fnd::RunLoop& loop = fnd::RunLoop::main();
        for (auto it = watches_.begin(); it != watches_.end();) {
            auto found = wanted.find(it->first);
            if (found == wanted.end()) {
                loop.removeFileDescriptorWatch(it->second.first);
                it = watches_.erase(it);
                continue;
            }
            if (found->second != it->second.second) {
                loop.updateFileDescriptorWatch(it->second.first, found->second);
                it->second.second = found->second;
            }
            ++it;
        }
        for (auto [fd, events] : wanted)
            if (!watches_.count(fd))
                watches_[fd] = {loop.addFileDescriptorWatch(fd, events, [](int, unsigned) {}), events};
    }

    static constexpr std::chrono::milliseconds PumpSlice{16};
    std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
    std::map<int, std::pair<fnd::RunLoop::WatchId, unsigned>> watches_;
};

// The engine, set up once for the process: libraries, display, GTK, and the context every page shares. What
// takes long (opening the libraries, which bring in some hundred more, starting a virtual display, loading
// the GL driver, connecting to the session bus) runs on threads of their own; GTK and the context are set up
// on the main loop, which owns them, afterwards, in steps with turns of the loop between them.
struct WebEngine {
    const WebEngineLibrary* library = nullptr;
    std::string error;
    VirtualDisplay display;
    GLibPump pump;
    WebKitWebContext* context = nullptr;
    // The view whose web process later pages share (the first page that is still there).
    std::vector<WebKitWebView*> views;

    static WebEngine& shared() {
        static WebEngine* engine = new WebEngine;
        return *engine;
    }

    // Set up, waiting on the main loop for what is under way.
    void startNow() {
        if (started_)
            return;
        prepareSoon();
        if (preparing_.joinable())
            preparing_.join();
        while (step(true)) {
        }
    }

    // Set up without holding the main loop; `ready` runs on the main loop once the engine is up (or known not
    // to run here), at once when it is.
    void startSoon(std::function<void()> ready) {
        if (started_) {
            ready();
            return;
        }
        waiting_.push_back(std::move(ready));
        prepareSoon();
    }

    bool isStarted() const { return started_; }

private:
    // What the preparing thread hands to the main loop.
    struct Prepared {
        const WebEngineLibrary* loaded = nullptr;
        std::string displayName, error;
    };

    // The steps of the set-up on the main loop, in order.
    enum class Stage { Toolkit, Context, Cookies, Ready, Done };

    void prepareSoon() {
        if (preparing_.joinable() || started_ || prepareBegun_)
            return;
        prepareBegun_ = true;
        const bool desktop = webEngineSettings().desktopDisplay;
        const char* shown = std::getenv("DISPLAY");
        std::string desktopName = desktop && shown && *shown ? shown : "";
        // The virtual display is started from the main thread, whose end it is to share; the thread waits.
        bool launched = !desktopName.empty() || display.launch("1280x1024x24", prepared_.error);
        preparing_ = std::thread([this, desktopName, launched] {
            const WebEngineLibrary& loaded = webEngineLibrary();
            if (!loaded.error.empty()) {
                prepared_.error = loaded.error;
                display.stop();
            } else if (!desktopName.empty()) {
                prepared_.displayName = desktopName;
            } else if (launched) {
                if (auto started = display.waitUntilReady(prepared_.error))
                    prepared_.displayName = *started;
            }
            if (!prepared_.displayName.empty()) {
                prepared_.loaded = &loaded;
                warmGLDriver();
            }
            fnd::RunLoop::main().post([] { WebEngine::shared().stepSoon(); });
        });
    }

    // The next step on this turn of the loop, and the one after it on a later turn.
    void stepSoon() {
        if (preparing_.joinable())
            preparing_.join();
        if (step(false))
            fnd::RunLoop::main().post([] { WebEngine::shared().stepSoon(); });
    }

    // Takes the next step of the set-up; false when there is none to take now (all done, or the session bus
    // still being reached, which takes the next step once it is). `wait`: wait for the session bus here.
    bool step(bool wait) {
        if (stage_ == Stage::Done)
            return false;
        const Prepared& prepared = prepared_;
        if (!prepared.loaded && stage_ != Stage::Ready) {
            error = prepared.error;
            stage_ = Stage::Ready;
        }
        switch (stage_) {
        case Stage::Toolkit:
            if (startToolkit(*prepared.loaded, prepared.displayName)) {
                connectBusSoon(*prepared.loaded);
                stage_ = Stage::Context;
            } else {
                stage_ = Stage::Ready;
            }
            return true;
        case Stage::Context:
            makeContext(*prepared.loaded);
            stage_ = Stage::Cookies;
            return true;
        case Stage::Cookies:
            keepCookies(*prepared.loaded);
            library = prepared.loaded;
            stage_ = Stage::Ready;
            return true;
        case Stage::Ready:
            // A page's view reaches the session bus when it is made: it waits for the connection.
            if (connecting_.joinable()) {
                if (!wait && !connected_)
                    return false;
                connecting_.join();
            }
            stage_ = Stage::Done;
            started_ = true;
            for (auto& ready : std::exchange(waiting_, {}))
                ready();
            return false;
        case Stage::Done:
            break;
        }
        return false;
    }

    bool startToolkit(const WebEngineLibrary& loaded, std::string displayName) {
        // The engine's own processes, each of them, open the display named in the environment.
        setenv("DISPLAY", displayName.c_str(), 1);
        setToolkitEnvironment();
        std::string program = "sarvik", option = "--display";
        char* arguments[] = {program.data(), option.data(), displayName.data(), nullptr};
        int count = 3;
        char** argv = arguments;
        if (!loaded.gtk_init_check(&count, &argv)) {
            error = "GTK cannot open the display " + displayName;
            return false;
        }
        // Pages lay out at the usual 96 dots an inch whatever the display says.
        loaded.gdk_screen_set_resolution(loaded.gdk_screen_get_default(), 96);
        // The display's events are served from here on, between the steps too.
        pump.install();
        return true;
    }

    // The engine asks for the session bus when its first view is made; where there is none, GIO launches one
    // for the display and waits for it. The connection is made here on a thread (it is kept for the process,
    // and the engine is handed the same one), once the display is named in the environment.
    void connectBusSoon(const WebEngineLibrary& loaded) {
        connecting_ = std::thread([this, &loaded] {
            bus_ = loaded.g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            fnd::RunLoop::main().post([] {
                WebEngine& engine = WebEngine::shared();
                engine.connected_ = true;
                if (engine.stage_ == Stage::Ready)
                    engine.stepSoon();
            });
        });
    }

    std::thread preparing_, connecting_;
    Prepared prepared_;
    // Held so that the connection stays the process's (GIO keeps none of its own); null where there is none.
    GDBusConnection* bus_ = nullptr;
    std::vector<std::function<void()>> waiting_;
    Stage stage_ = Stage::Toolkit;
    bool prepareBegun_ = false, started_ = false, connected_ = false;

    void makeContext(const WebEngineLibrary& loaded) {
        WebEngineSettings& settings = webEngineSettings();
        data_ = settings.dataFolder.empty()
                    ? (std::filesystem::path(fnd::documentsDirectory()) / "WebData").string()
                    : settings.dataFolder;
        std::string cache = settings.cacheFolder.empty()
                                ? (std::filesystem::path(fnd::cachesDirectory()) / "WebCache").string()
                                : settings.cacheFolder;
        std::error_code ignored;
        std::filesystem::create_directories(data_, ignored);
        WebKitWebsiteDataManager* manager = loaded.webkit_website_data_manager_new(
            "base-data-directory", data_.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        loaded.webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        context = loaded.webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    }

    void keepCookies(const WebEngineLibrary& loaded) {
        std::string cookies = (std::filesystem::path(data_) / "cookies.sqlite").string();
        loaded.webkit_cookie_manager_set_persistent_storage(
            loaded.webkit_web_context_get_cookie_manager(context), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }

    std::string data_;
};

std::string lowerScheme(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return url.find(':') == std::string::npos ? std::string() : scheme;
}

// The address of the error page's reload link: the page reloads what failed rather than going anywhere.
constexpr const char* WebEngineReloadAddress = "sarvik-web:reload";

class GtkWebEnginePage final : public WebEnginePage {
public:
    GtkWebEnginePage(WebEngine& engine, WebEnginePageClient& client)
        : engine_(engine), lib_(*engine.library), client_(client) {
        WebKitSettings* settings = lib_.webkit_settings_new();
        // No GPU here: software rendering without compositing gives the same pixels in less memory and time.
        lib_.webkit_settings_set_hardware_acceleration_policy(settings,
                                                              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        lib_.webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
        lib_.webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        lib_.webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        // The video screen's player starts by itself.
        lib_.webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
        // Later pages share the first one's web process.
        WebKitWebView* related = engine.views.empty() ? nullptr : engine.views.front();
        GObject* made =
            related ? static_cast<GObject*>(g_object_new(lib_.webkit_web_view_get_type(), "web-context",
                                                         engine.context, "settings", settings, "related-view",
                                                         related, nullptr))
                    : static_cast<GObject*>(g_object_new(lib_.webkit_web_view_get_type(), "web-context",
                                                         engine.context, "settings", settings, nullptr));
        g_object_unref(settings);
        view_ = reinterpret_cast<WebKitWebView*>(made);
        engine.views.push_back(view_);
        // A popup toplevel, not an offscreen window: the engine plays media only in a window on a screen.
        window_ = lib_.gtk_window_new(GTK_WINDOW_POPUP);
        lib_.gtk_container_add(reinterpret_cast<GtkContainer*>(window_), reinterpret_cast<GtkWidget*>(view_));
        lib_.gtk_window_resize(reinterpret_cast<GtkWindow*>(window_), 320, 480);
        if (webEngineSettings().desktopDisplay)
            lib_.gtk_window_move(reinterpret_cast<GtkWindow*>(window_), -20000, -20000);
        lib_.gtk_widget_show_all(window_);
        connect("load-changed", G_CALLBACK(&GtkWebEnginePage::loadChanged));
        connect("load-failed", G_CALLBACK(&GtkWebEnginePage::loadFailed));
        connect("load-failed-with-tls-errors", G_CALLBACK(&GtkWebEnginePage::tlsFailed));
        connect("decide-policy", G_CALLBACK(&GtkWebEnginePage::decidePolicy));
        connect("script-dialog", G_CALLBACK(&GtkWebEnginePage::scriptDialog));
        connect("web-process-terminated", G_CALLBACK(&GtkWebEnginePage::processEnded));
        connect("create", G_CALLBACK(&GtkWebEnginePage::createView));
        g_signal_connect_data(view_, "draw", G_CALLBACK(&GtkWebEnginePage::drawn), this, nullptr,
                              G_CONNECT_AFTER);
    }

    ~GtkWebEnginePage() override {
        *alive_ = false;
        g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        std::erase(engine_.views, view_);
        lib_.gtk_widget_destroy(window_);
    }

    void loadURL(const std::string& url) override {
        allowed_ = url;
        last_ = {url, {}, false};
        lib_.webkit_web_view_load_uri(view_, url.c_str());
    }
    void loadHTML(const std::string& html, const std::string& baseURL) override {
        last_ = {baseURL, html, true};
        lib_.webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    }
    void stop() override { lib_.webkit_web_view_stop_loading(view_); }
    void reload() override {
        // After a failure or a crash the error page is shown: load what failed again.
        if (showingError_) {
            showingError_ = false;
            if (last_.isHTML)
                loadHTML(last_.html, last_.url);
            else
                loadURL(last_.url);
            return;
        }
        lib_.webkit_web_view_reload(view_);
    }
    bool canGoBack() const override { return lib_.webkit_web_view_can_go_back(view_); }
    void goBack() override { lib_.webkit_web_view_go_back(view_); }
    bool isLoading() const override { return lib_.webkit_web_view_is_loading(view_); }
    std::string url() const override {
        const char* uri = lib_.webkit_web_view_get_uri(view_);
        return uri ? uri : "";
    }
    std::string title() const override {
        const char* title = lib_.webkit_web_view_get_title(view_);
        return title ? title : "";
    }

    void setSize(gfx::Size size, double scale) override {
        scale_ = scale > 0 ? scale : 1;
        int width = std::max(1, static_cast<int>(std::lround(size.width * scale_)));
        int height = std::max(1, static_cast<int>(std::lround(size.height * scale_)));
        if (width == width_ && height == height_)
            return;
        width_ = width;
        height_ = height;
        // The page lays out in points and draws at the screen's scale.
        lib_.webkit_web_view_set_zoom_level(view_, scale_);
        lib_.gtk_window_resize(reinterpret_cast<GtkWindow*>(window_), width_, height_);
    }

    void draw(cairo_t* cr) override {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
        cairo_t* pixels = cairo_create(surface);
        drawing_ = true;
        lib_.gtk_widget_draw(reinterpret_cast<GtkWidget*>(view_), pixels);
        drawing_ = false;
        cairo_destroy(pixels);
        cairo_save(cr);
        cairo_scale(cr, 1 / scale_, 1 / scale_);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    }

    void click(gfx::Point point) override {
        lib_.gtk_widget_grab_focus(reinterpret_cast<GtkWidget*>(view_));
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = newEvent(type, pointer());
            event->button.x = point.x * scale_;
            event->button.y = point.y * scale_;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            send(event);
        }
    }

    void scroll(gfx::Point point, double dx, double dy) override {
        GdkEvent* event = newEvent(GDK_SCROLL, pointer());
        event->scroll.x = point.x * scale_;
        event->scroll.y = point.y * scale_;
        event->scroll.direction = GDK_SCROLL_SMOOTH;
        // A smooth step scrolls by the engine's line step, 40 pixels.
        event->scroll.delta_x = dx * scale_ / 40;
        event->scroll.delta_y = dy * scale_ / 40;
        send(event);
    }

    void insertText(const std::string& text) override {
        lib_.webkit_web_view_execute_editing_command_with_argument(view_, "InsertText", text.c_str());
    }
    void deleteBackward() override { key(GDK_KEY_BackSpace); }
    void pressReturn() override { key(GDK_KEY_Return); }

    void evaluateScript(const std::string& script,
                        std::function<void(std::optional<std::string> result)> done) override {
        struct Call {
            const WebEngineLibrary* lib;
            std::function<void(std::optional<std::string>)> done;
        };
        auto* call = new Call{&lib_, std::move(done)};
        lib_.webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                JSCValue* value = call->lib->webkit_web_view_evaluate_javascript_finish(
                    reinterpret_cast<WebKitWebView*>(source), result, &error);
                if (!value) {
                    g_clear_error(&error);
                    call->done(std::nullopt);
                    return;
                }
                std::string text;
                if (!call->lib->jsc_value_is_undefined(value)) {
                    char* converted = call->lib->jsc_value_to_string(value);
                    text = converted ? converted : "";
                    g_free(converted);
                }
                g_object_unref(value);
                call->done(text);
            },
            call);
    }

    void terminateWebProcess() override { lib_.webkit_web_view_terminate_web_process(view_); }

private:
    struct Load {
        std::string url, html;
        bool isHTML = false;
    };

    void connect(const char* signal, GCallback callback) {
        g_signal_connect_data(view_, signal, callback, this, nullptr, GConnectFlags(0));
    }

    GdkDevice* pointer() const {
        return lib_.gdk_seat_get_pointer(lib_.gdk_display_get_default_seat(lib_.gdk_display_get_default()));
    }

    GdkEvent* newEvent(GdkEventType type, GdkDevice* device) {
        GdkEvent* event = lib_.gdk_event_new(type);
        GdkWindow* window = lib_.gtk_widget_get_window(reinterpret_cast<GtkWidget*>(view_));
        // Every kind of event keeps its window and time at the same place.
        event->any.window = static_cast<GdkWindow*>(g_object_ref(window));
        event->button.time = static_cast<guint32>(++eventTime_);
        lib_.gdk_event_set_device(event, device);
        return event;
    }

    void send(GdkEvent* event) {
        lib_.gtk_main_do_event(event);
        lib_.gdk_event_free(event);
    }

    void key(guint keyval) {
        lib_.gtk_widget_grab_focus(reinterpret_cast<GtkWidget*>(view_));
        GdkDevice* keyboard =
            lib_.gdk_seat_get_keyboard(lib_.gdk_display_get_default_seat(lib_.gdk_display_get_default()));
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = newEvent(type, keyboard);
            event->key.keyval = keyval;
            event->key.time = static_cast<guint32>(eventTime_);
            send(event);
        }
    }

    // Our own drawing asks GTK for the pixels and is told of it again: only the engine's drawing counts.
    static void drawn(GtkWidget*, cairo_t*, GtkWebEnginePage* page) {
        if (!page->drawing_)
            page->client_.enginePageNeedsDisplay();
    }

    // The HTTP status of the page's own answer; 0 for a page that came from no server.
    unsigned mainStatus() const {
        WebKitWebResource* main = lib_.webkit_web_view_get_main_resource(view_);
        WebKitURIResponse* response = main ? lib_.webkit_web_resource_get_response(main) : nullptr;
        return response ? lib_.webkit_uri_response_get_status_code(response) : 0;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, GtkWebEnginePage* page) {
        if (event == WEBKIT_LOAD_STARTED) {
            page->failed_ = false;
            page->client_.enginePageDidStart();
        } else if (event == WEBKIT_LOAD_COMMITTED && !page->failed_) {
            // A server's refusal (404, 503) is a failure, as for the application's own pages, not a page:
            // told as soon as its answer is in, before its body is ever drawn.
            if (unsigned status = page->mainStatus(); status >= 400) {
                page->failed_ = true;
                page->client_.enginePageDidFail(ErrorBadServerResponse,
                                                "The server answered with status " + std::to_string(status),
                                                static_cast<int>(status));
            }
        } else if (event == WEBKIT_LOAD_FINISHED && !page->failed_) {
            page->client_.enginePageDidFinish();
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               GtkWebEnginePage* page) {
        // A load stopped by a newer one or by a navigation the delegate took over is no failure.
        if (error->domain == g_quark_from_static_string("WebKitNetworkError") &&
            error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
            return TRUE;
        if (error->domain == g_quark_from_static_string("WebKitPolicyError") &&
            error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
            return TRUE;
        page->failed_ = true;
        page->client_.enginePageDidFail(error->code, error->message ? error->message : "", 0);
        (void)uri;
        // The application tells of other failures its own way; the engine's page stays.
        return FALSE;
    }

    static gboolean tlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                              GtkWebEnginePage* page) {
        page->failed_ = true;
        std::string message = "The certificate of " + std::string(uri ? uri : "") + " is not valid";
        page->showError(message, uri ? uri : "");
        page->client_.enginePageDidFail(ErrorBadCertificate, message, 0);
        return TRUE;
    }

    static void processEnded(WebKitWebView*, WebKitWebProcessTerminationReason, GtkWebEnginePage* page) {
        page->failed_ = true;
        std::string message = "The page stopped working.";
        auto alive = page->alive_;
        // The engine restarts the process with the next load, which must not start inside its own signal.
        fnd::RunLoop::main().post([page, alive, message] {
            if (!*alive)
                return;
            page->showError(message, page->last_.url);
            page->client_.enginePageDidFail(ErrorWebProcessEnded, message, 0);
        });
    }

    void showError(const std::string& message, const std::string& url) {
        showingError_ = true;
        std::string html =
            "<html><head><meta name=viewport content='width=device-width'><title>Error</title></head>"
            "<body style='font:16px sans-serif;margin:24px;color:#333'><p>" +
            fnd::markupEscape(message) + "</p><p><a href='" + WebEngineReloadAddress +
            "' style='font-weight:bold'>Reload</a></p></body></html>";
        // A base that is no network address: the error page reads nothing of the site it stands for.
        lib_.webkit_web_view_load_alternate_html(view_, html.c_str(), "about:blank", nullptr);
        (void)url;
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, GtkWebEnginePage* page) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        const WebEngineLibrary& lib = page->lib_;
        WebKitNavigationAction* action = lib.webkit_navigation_policy_decision_get_navigation_action(
            reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
        const char* uri = lib.webkit_uri_request_get_uri(lib.webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        std::string scheme = lowerScheme(url);
        if (url == WebEngineReloadAddress) {
            lib.webkit_policy_decision_ignore(decision);
            auto alive = page->alive_;
            fnd::RunLoop::main().post([page, alive] {
                if (*alive)
                    page->reload();
            });
            return TRUE;
        }
        // Pages of the network never reach the disk.
        std::string from = lowerScheme(page->url());
        if (scheme == "file" && (from == "http" || from == "https")) {
            lib.webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // What the application loads itself was offered to the delegate already.
        if (!page->allowed_.empty() && url == page->allowed_) {
            page->allowed_.clear();
            return FALSE;
        }
        page->allowed_.clear();
        if (scheme == "about" || scheme == "data" || scheme == "blob")
            return FALSE;
        bool clicked =
            lib.webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        if (!page->client_.enginePageShouldNavigate(url, clicked)) {
            lib.webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A page that opens a window gets the address in its own view.
            lib.webkit_policy_decision_ignore(decision);
            page->loadURL(url);
            return TRUE;
        }
        return FALSE;
    }

    static GtkWidget* createView(WebKitWebView*, WebKitNavigationAction*, GtkWebEnginePage*) {
        return nullptr;
    }

    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, GtkWebEnginePage* page) {
        const WebEngineLibrary& lib = page->lib_;
        std::string message = lib.webkit_script_dialog_get_message(dialog);
        switch (lib.webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            page->client_.enginePageAlert(message);
            return TRUE;
        default:
            break;
        }
        // The script waits for its answer while the application runs on: the answer is given from the main
        // run loop, outside the engine's signal.
        lib.webkit_script_dialog_ref(dialog);
        auto alive = page->alive_;
        fnd::RunLoop::main().post([page, alive, dialog, message] {
            const WebEngineLibrary& lib = *WebEngine::shared().library;
            if (*alive) {
                if (lib.webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                    lib.webkit_script_dialog_confirm_set_confirmed(dialog,
                                                                   page->client_.enginePageConfirm(message));
                } else {
                    const char* fallback = lib.webkit_script_dialog_prompt_get_default_text(dialog);
                    if (auto answer = page->client_.enginePagePrompt(message, fallback ? fallback : ""))
                        lib.webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                }
            }
            lib.webkit_script_dialog_close(dialog);
            lib.webkit_script_dialog_unref(dialog);
        });
        return TRUE;
    }

    WebEngine& engine_;
    const WebEngineLibrary& lib_;
    WebEnginePageClient& client_;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Load last_;
    // The address the application loads, already offered to the delegate.
    std::string allowed_;
    double scale_ = 1;
    int width_ = 320, height_ = 480;
    guint32 eventTime_ = 0;
    bool drawing_ = false, failed_ = false, showingError_ = false;
};

} // namespace

bool WebEnginePage::isAvailable(std::string* why) {
    WebEngine& engine = WebEngine::shared();
    engine.startNow();
    if (!engine.library && why)
        *why = engine.error;
    return engine.library != nullptr;
}

void WebEnginePage::startSoon(std::function<void()> ready) {
    WebEngine::shared().startSoon(std::move(ready));
}

bool WebEnginePage::isStarted() {
    return WebEngine::shared().isStarted();
}

void WebEnginePage::setDataFolders(const std::string& data, const std::string& cache) {
    webEngineSettings().dataFolder = data;
    webEngineSettings().cacheFolder = cache;
}

void WebEnginePage::setUsesDesktopDisplay(bool desktop) {
    webEngineSettings().desktopDisplay = desktop;
}

std::unique_ptr<WebEnginePage> WebEnginePage::make(WebEnginePageClient& client) {
    std::string why;
    if (!isAvailable(&why)) {
        static bool told = false;
        if (!std::exchange(told, true))
            fnd::log("web engine: %s", why.c_str());
        return nullptr;
    }
    return std::make_unique<GtkWebEnginePage>(WebEngine::shared(), client);
}

} // namespace ui
