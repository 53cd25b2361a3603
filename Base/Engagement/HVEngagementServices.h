// Puts the engagement services in place for the running application: a statistics manager and an ads manager
// for each event that starts, and the names of the open event's items in analytics hits.
#pragma once

#include <functional>
#include <memory>

class HVEventManager;
namespace net {
class Reachability;
}

// Called once by the application at launch. The getters are asked on the main thread when a service needs
// them, so they may return null until the application has a host monitor or an open event.
// - hostReach: the monitor of the version-3 server's host, given to each new statistics manager;
// - runningEventManager: the manager of the event now open, whose store names the items;
// - portrait: whether the device is held upright now, for the analytics of the ads shown (upright when empty).
void HVInstallEngagementServices(std::function<std::shared_ptr<net::Reachability>()> hostReach,
                                 std::function<std::shared_ptr<HVEventManager>()> runningEventManager,
                                 std::function<bool()> portrait = {});
