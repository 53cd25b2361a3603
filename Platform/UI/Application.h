// The application (state, windows, URLs, background tasks) and the screen as a device.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Window;

enum class Idiom { Phone, Pad };
enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
enum class StatusBarStyle { Default, LightContent };

inline bool isLandscape(Orientation o) {
    return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight;
}

// The device the screen stands for: its portrait size in points, scale and idiom.
struct Device {
    std::string name;
    gfx::Size portraitSize;
    double scale = 2;
    Idiom idiom = Idiom::Phone;

    static Device iPhone();     // 320 x 568 at 2x
    static Device iPhone6();    // 375 x 667 at 2x
    static Device iPhonePlus(); // 414 x 736 at 3x
    static Device iPad();       // 768 x 1024 at 2x
    static Device iPadPro();    // 1024 x 1366 at 2x
    // By name ("iphone", "iphone6", "iphoneplus", "ipad", "ipadpro"); iPhone when unknown.
    static Device named(const std::string& name);
};

class Screen {
public:
    static Screen& main();

    const Device& device() const { return m_device; }
    void setDevice(const Device& device);
    // The bounds in points for the current orientation.
    gfx::Rect bounds() const;
    double scale() const { return m_device.scale; }
    Idiom idiom() const { return m_device.idiom; }
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation);
    // The status bar: hidden, style and its height (20 points when shown).
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style) { m_statusBarStyle = style; }
    double statusBarHeight() const { return m_statusBarHidden ? 0 : 20; }

    // Told after the size or orientation changed (windows follow it).
    std::size_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(std::size_t id);

private:
    void changed();

    Device m_device = Device::iPhone();
    Orientation m_orientation = Orientation::Portrait;
    bool m_statusBarHidden = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    std::vector<std::pair<std::size_t, std::function<void()>>> m_observers;
    std::size_t m_nextObserver = 1;
};

enum class ApplicationState { Active, Inactive, Background };

// Names of the application's notifications.
inline constexpr const char* WillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* DidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* DidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* WillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* DidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

class Application {
public:
    static Application& shared();

    ApplicationState state() const { return m_state; }
    // Moves to the background or back, telling the observers with the notification names above.
    void enterBackground();
    void enterForeground();
    using StateObserver = std::function<void(const std::string& notification)>;
    std::size_t addStateObserver(StateObserver observer);
    void removeStateObserver(std::size_t id);
    // Memory runs low: the screens shown hear didReceiveMemoryWarning(), then the state observers and the
    // default notification centre get DidReceiveMemoryWarningNotification. Tests and the driver's
    // "memorywarning" step call it; nothing on this platform does by itself.
    void receiveMemoryWarning();

    // Windows, in the order they were made; the key window gets typed text.
    std::vector<Window*> windows() const { return m_windows; }
    // Visible windows from the lowest level up.
    std::vector<Window*> windowsByLevel() const;
    Window* keyWindow() const { return m_keyWindow; }

    // Addresses: http, https, mailto, tel and schemes that have a handler can be opened; openURL hands
    // them to the handler (the backend's: a browser, a test's list).
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void setURLOpener(std::function<bool(const std::string& url)> opener) { m_opener = std::move(opener); }
    // Whether something opens addresses of a scheme (lower case) other than the registered ones; without a
    // hook the built-in schemes above answer yes.
    void setCanOpenURLHook(std::function<bool(const std::string& scheme)> hook) { m_canOpenHook = std::move(hook); }
    void registerScheme(const std::string& scheme) { m_schemes.push_back(scheme); }
    const std::vector<std::string>& openedURLs() const { return m_opened; }

    // Background tasks: identifiers to end; the expiration handler runs if the app is stopped first.
    std::size_t beginBackgroundTask(const std::string& name, std::function<void()> expiration);
    void endBackgroundTask(std::size_t id);
    std::size_t backgroundTaskCount() const { return m_tasks.size(); }

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivity = visible; }
    long applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(long number) { m_badge = number; }

    // Named images from the resource folders (name, name.png, name@2x.png at the screen's scale, .jpg).
    void addImageSearchPath(const std::string& directory);
    gfx::ImagePtr imageNamed(const std::string& name);

private:
    friend class Window;
    void windowCreated(Window* window);
    void windowDestroyed(Window* window);
    void setKeyWindow(Window* window) { m_keyWindow = window; }
    void notify(const std::string& name);

    ApplicationState m_state = ApplicationState::Active;
    std::vector<Window*> m_windows;
    Window* m_keyWindow = nullptr;
    std::function<bool(const std::string&)> m_opener;
    std::function<bool(const std::string&)> m_canOpenHook;
    std::vector<std::string> m_schemes;
    std::vector<std::string> m_opened;
    std::map<std::size_t, std::function<void()>> m_tasks;
    std::size_t m_nextTask = 1;
    std::vector<std::pair<std::size_t, StateObserver>> m_stateObservers;
    std::size_t m_nextObserver = 1;
    bool m_idleTimerDisabled = false;
    bool m_networkActivity = false;
    long m_badge = 0;
    std::vector<std::string> m_imagePaths;
    std::map<std::string, gfx::ImagePtr> m_images;
};

// Shortcut for Application::shared().imageNamed(name).
gfx::ImagePtr imageNamed(const std::string& name);

} // namespace ui
