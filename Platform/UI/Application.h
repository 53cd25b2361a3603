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

    const Device& device() const { return device_; }
    void setDevice(const Device& device);
    // The bounds in points for the current orientation.
    gfx::Rect bounds() const;
    double scale() const { return device_.scale; }
    Idiom idiom() const { return device_.idiom; }
    Orientation orientation() const { return orientation_; }
    void setOrientation(Orientation orientation);
    // The status bar: hidden, style and its height (20 points when shown).
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }

    // Told after the size or orientation changed (windows follow it).
    std::size_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(std::size_t id);

private:
    void changed();

    Device device_ = Device::iPhone();
    Orientation orientation_ = Orientation::Portrait;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    std::vector<std::pair<std::size_t, std::function<void()>>> observers_;
    std::size_t nextObserver_ = 1;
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

    ApplicationState state() const { return state_; }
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
    // Posts the action to the main run loop once the next frame has been rendered by the window or the
    // headless driver (frames only laid out do not count): for work that should not hold up what a start
    // first shows.
    void afterNextFrame(std::function<void()> action);

    // Windows, in the order they were made; the key window gets typed text.
    std::vector<Window*> windows() const { return windows_; }
    // Visible windows from the lowest level up.
    std::vector<Window*> windowsByLevel() const;
    Window* keyWindow() const { return keyWindow_; }

    // Addresses: http, https, mailto, tel and schemes that have a handler can be opened; openURL hands
    // them to the handler (the backend's: a browser, a test's list).
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void setURLOpener(std::function<bool(const std::string& url)> opener) { opener_ = std::move(opener); }
    // Whether something opens addresses of a scheme (lower case) other than the registered ones; without a
    // hook the built-in schemes above answer yes.
    void setCanOpenURLHook(std::function<bool(const std::string& scheme)> hook) { canOpenHook_ = std::move(hook); }
    void registerScheme(const std::string& scheme) { schemes_.push_back(scheme); }
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Background tasks: identifiers to end; the expiration handler runs if the app is stopped first.
    std::size_t beginBackgroundTask(const std::string& name, std::function<void()> expiration);
    void endBackgroundTask(std::size_t id);
    std::size_t backgroundTaskCount() const { return tasks_.size(); }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long number) { badge_ = number; }

    // Named images from the resource folders (name, name.png, name@2x.png at the screen's scale, .jpg).
    void addImageSearchPath(const std::string& directory);
    gfx::ImagePtr imageNamed(const std::string& name);
    // The names imageNamed found no picture for since the last taking, in the order first asked.
    std::vector<std::string> takeMissingImageNames();

private:
    friend class Window;
    friend class Compositor;
    void windowCreated(Window* window);
    void windowDestroyed(Window* window);
    void setKeyWindow(Window* window) { keyWindow_ = window; }
    void notify(const std::string& name);
    void frameRendered();

    ApplicationState state_ = ApplicationState::Active;
    std::vector<Window*> windows_;
    Window* keyWindow_ = nullptr;
    std::function<bool(const std::string&)> opener_;
    std::function<bool(const std::string&)> canOpenHook_;
    std::vector<std::string> schemes_;
    std::vector<std::string> opened_;
    std::map<std::size_t, std::function<void()>> tasks_;
    std::size_t nextTask_ = 1;
    std::vector<std::pair<std::size_t, StateObserver>> stateObservers_;
    std::size_t nextObserver_ = 1;
    std::vector<std::function<void()>> afterNextFrame_;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    long badge_ = 0;
    std::vector<std::string> imagePaths_;
    std::map<std::string, gfx::ImagePtr> images_;
    std::vector<std::string> missingImages_;
};

// Shortcut for Application::shared().imageNamed(name).
gfx::ImagePtr imageNamed(const std::string& name);

} // namespace ui
