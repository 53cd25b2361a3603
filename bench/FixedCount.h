// A benchmark's fixed count of iterations, or one when scripts/bench-check runs every bench once to see that
// it runs (SARVIK_BENCH_ONCE=1): the figures of such a run mean nothing, and an x100 store's rounds cost CI
// minutes.
#pragma once

#include <cstdlib>
#include <string_view>

namespace bench {

inline int fixedCount(int count) {
    static const bool once = [] {
        const char* value = std::getenv("SARVIK_BENCH_ONCE");
        return value && std::string_view(value) == "1";
    }();
    return once ? 1 : count;
}

} // namespace bench
