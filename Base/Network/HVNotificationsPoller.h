// Asks the server for the running event's notifications, at most once every two minutes per event, and
// imports the answer into the event's store; its observer hears of each import. The event's menu polls
// through it each time it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HVConnection;
class HVEvent;

// User-defaults key of the last poll, followed by "." and the event id.
inline constexpr const char* HVMenuViewControllerNotificationsLastUpdateKey =
    "HVMenuViewControllerNotificationsLastUpdateKey";

// Hold it in a shared_ptr: the answer reaches it only while it exists.
class HVNotificationsPoller : public std::enable_shared_from_this<HVNotificationsPoller> {
public:
    static constexpr double PollInterval = 120.0;

    // Called on the main thread after an answer was imported into the store.
    std::function<void()> onImport;

    // Asks for the notifications of the event unless the last poll for its id is less than the interval old
    // (on the clock every threshold reads); the answer goes into the event.
    void check(std::optional<std::int64_t> eventId, const std::shared_ptr<HVEvent>& event,
               const std::string& apiVersion);
    // Imports an answer; whether it was one.
    bool notificationsDidLoad(const std::string& body);

private:
    class Relay;
    std::weak_ptr<HVEvent> event_;
    std::shared_ptr<HVConnection> connection_;
};
