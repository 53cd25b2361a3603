// Local notifications: shown at once as a banner in the window (the presenter the UI installs) and on the
// desktop's notification service when one runs; opening one hands its user information back.
#pragma once

#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

struct LocalNotification {
    std::string body;
    fnd::Value userInfo;
};

class LocalNotificationCenter {
public:
    static LocalNotificationCenter& shared();

    using Presenter = std::function<void(const LocalNotification& notification)>;
    // The banner of the window; the UI installs it.
    void setBannerPresenter(Presenter presenter);
    // Where an opened notification goes (the application delegate).
    using OpenHandler = std::function<void(const fnd::Value& userInfo)>;
    void setOpenHandler(OpenHandler handler);
    // Whether the desktop's notification service is asked too (on by default; tests turn it off).
    void setUsesDesktopService(bool uses);

    // Shows it now, on the main loop.
    void presentNow(LocalNotification notification);
    // The user opened it (the banner was tapped).
    void open(const LocalNotification& notification);
    // Everything shown so far, oldest first.
    std::vector<LocalNotification> delivered() const;
    void reset();

private:
    mutable std::mutex mutex_;
    Presenter presenter_;
    OpenHandler openHandler_;
    bool desktop_ = true;
    std::vector<LocalNotification> delivered_;
};

// Sends a notification to org.freedesktop.Notifications on the session bus; false when none runs.
bool showDesktopNotification(const std::string& summary, const std::string& body);

} // namespace device
