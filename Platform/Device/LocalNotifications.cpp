/*
 * Takes a notification to the main loop, where it is recorded, given to the window's banner and
 * offered to the desktop. The callbacks, the record and the desktop switch share one mutex.
 * Opening a notification runs the handler directly, on the caller's thread.
 */
#include "Platform/Device/LocalNotifications.h"

#include "Platform/Device/SessionBus.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/RunLoop.h"

#include <cstdlib>

namespace device {

LocalNotificationCenter& LocalNotificationCenter::shared() {
    static LocalNotificationCenter center;
    return center;
}

void LocalNotificationCenter::setBannerPresenter(Presenter presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

void LocalNotificationCenter::setOpenHandler(OpenHandler handler) {
    std::lock_guard lock(mutex_);
    openHandler_ = std::move(handler);
}

void LocalNotificationCenter::setUsesDesktopService(bool uses) {
    std::lock_guard lock(mutex_);
    desktop_ = uses;
}

// The presenter and the desktop switch are read when the posted task runs, not when this is
// called.
void LocalNotificationCenter::presentNow(LocalNotification notification) {
    fnd::RunLoop::main().post([this, notification = std::move(notification)] {
        Presenter presenter;
        bool desktop;
        {
            // Copied under the lock but called outside it: the mutex is not recursive, so a
            // presenter that asked for delivered() would otherwise deadlock.
            std::lock_guard lock(mutex_);
            delivered_.push_back(notification);
            presenter = presenter_;
            desktop = desktop_;
        }
        if (presenter)
            presenter(notification);
        if (desktop)
            showDesktopNotification("Sarvik", notification.body);
    });
}

void LocalNotificationCenter::open(const LocalNotification& notification) {
    OpenHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = openHandler_;
    }
    if (handler)
        handler(notification.userInfo);
}

std::vector<LocalNotification> LocalNotificationCenter::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void LocalNotificationCenter::reset() {
    std::lock_guard lock(mutex_);
    presenter_ = {};
    openHandler_ = {};
    delivered_.clear();
    desktop_ = true;
}

bool showDesktopNotification(const std::string& summary, const std::string& body) {
    GDBusConnection* bus = sessionBus();
    if (!bus)
        return false;
    GError* error = nullptr;
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The call blocks for at most 1000 ms, and the flag makes it fail rather than start a service
    // that is not running. The 0 replaces no earlier notification, and -1 leaves the display time
    // to the service. g_variant_new() uses up both builders, so neither is cleared here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", "Sarvik", 0u, "", summary.c_str(), body.c_str(), &actions, &hints,
                      -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    bool shown = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
    return shown;
}

} // namespace device
