// The organiser's messages shipped with the demo event, written as "Notifications.json" beside it: the
// application adds them to the event it imports from its bundle, so that its notification centre has
// something to show before any server is reached.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>

namespace demoevent {

// The list of notifications as the server's notification route gives it (dates in milliseconds), newest
// last; each points at a place of the application.
fnd::Value notificationsFile(std::int64_t firstDay);

} // namespace demoevent
