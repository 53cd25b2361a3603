// The demo event's visit-service logins and badges, which the stand-in's "auth/login" answers: written as
// "Accounts.json" beside the event (read by the stand-in, never imported by the application).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>

namespace demoevent {

// {"logins": [...], "badges": [...]} as the stand-in reads them: the visitor "visitor" (password "demo") of
// the visit service "bookmark_tarn", whose bookmarks plan three exhibitors and a product, and the badge
// number "1042" for the visit badge ("badgev") and Xing.
fnd::Value accountsFile(std::int64_t firstDay);

} // namespace demoevent
