// The ads placed on the screens of one module, as a plain value.
#pragma once

#include "Base/Model/HVAdInfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct HVAdSet {
    // "top" or "bot", compared without regard to case.
    std::string loc;
    std::vector<HVAdInfo> ads;
    // Passes over the ads before the banner ends; -1 never ends.
    std::int32_t rotate = -1;
};
