// The demo event's visit, networking, agenda, beacon and small service modules (modules JSON, version 4).
#pragma once

#include "Platform/Foundation/Value.h"

#include <functional>
#include <string>

namespace demoevent {

// Module name -> array of module elements; `url` makes the address of a shipped file.
fnd::Value userDataModules(const std::function<std::string(const std::string&)>& url);

} // namespace demoevent
