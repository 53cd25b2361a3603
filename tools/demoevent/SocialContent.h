// The demo event's likes and comments, which the stand-in's social routes start with: written as
// "Social.json" beside the event (read by the stand-in, never imported by the application).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>

namespace demoevent {

// {"<news id>": {"module": "lns-news", "like": n, "comments": [...]}} for each of the `news` items: the likes
// the event gives them, and comments in each status ("published", "waiting", "self_reported").
fnd::Value socialFile(int news, std::int64_t firstDay);

} // namespace demoevent
