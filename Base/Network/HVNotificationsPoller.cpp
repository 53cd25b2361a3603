/*
 * Polls the server for an event's notifications and imports the answer. check() throttles by a
 * date kept in the user defaults, remembers the event weakly and opens a connection whose Relay
 * passes the finished body to notificationsDidLoad(). That method parses the text, imports it into
 * the event and calls onImport only when each step succeeded.
 */
#include "Base/Network/HVNotificationsPoller.h"

#include "Base/Core/HVError.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/UserDefaults.h"

#include <fmt/format.h>

// Hands the answer to the poller while it exists.
class HVNotificationsPoller::Relay : public HVConnectionDelegate {
public:
    explicit Relay(std::weak_ptr<HVNotificationsPoller> poller) : poller_(std::move(poller)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto poller = poller_.lock())
            poller->notificationsDidLoad(connection.data());
    }

private:
    std::weak_ptr<HVNotificationsPoller> poller_;
};

void HVNotificationsPoller::check(std::optional<std::int64_t> eventId, const std::shared_ptr<HVEvent>& event,
                                  const std::string& apiVersion) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    fnd::Date now = fnd::Date::fromSeconds(fnd::Clock::current()->wallTime());
    // Event 7 gets a key ending in ".7"; without an id the key ends in ".0".
    std::string key =
        fmt::format("{}.{}", HVMenuViewControllerNotificationsLastUpdateKey, eventId.value_or(0));
    if (auto last = defaults.dateForKey(key); last && now - *last < PollInterval)
        return;
    // Recorded before the request goes out, so a poll that fails also counts and the next one
    // waits the full 120 seconds.
    defaults.setDate(now, key);
    defaults.synchronize();
    event_ = event;
    HVRequest request = HVRequest::getRequest(fmt::format("v{}/notification/push", apiVersion),
                                              HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
    request.setCommonParametersAndHeadersWithVersion(4);
    connection_ =
        HVConnection::connectionWithRequest(std::move(request), std::make_shared<Relay>(weak_from_this()));
}

bool HVNotificationsPoller::notificationsDidLoad(const std::string& body) {
    auto text = HVDataJSON(body);
    if (!text || text->empty())
        return false;
    std::string error;
    fnd::Value json = fnd::parseJSON(*text, &error);
    if (!error.empty())
        return false;
    auto event = event_.lock();
    std::optional<HVError> importError;
    // The event may have gone while the request ran; the answer is then dropped.
    if (!event || !event->parseNotificationsJSON(json, 4, &importError))
        return false;
    if (onImport)
        onImport();
    return true;
}
