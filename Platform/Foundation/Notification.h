// What a notification centre delivers: a name, the sender's identity and a user info.
#pragma once

#include "Platform/Foundation/Value.h"

#include <string>

namespace fnd {

struct Notification {
    std::string name;
    const void* sender = nullptr;
    Value userInfo; // a dictionary, or null
};

} // namespace fnd
