// Neighbouring objects of a fetch that share one value of a key: `count` of them in a row.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>

namespace store {

struct KeyRun {
    fnd::Value key;
    std::size_t count = 0;
};

} // namespace store
