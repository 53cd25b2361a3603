// A benchmark's fixed count of iterations, or one when scripts/bench-check runs every bench once to see that
// it runs (SARVIK_BENCH_ONCE=1): the figures of such a run mean nothing, and an x100 store's rounds cost CI
// minutes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

#ifndef SARVIK_BENCH_EVENT_DIVISOR
#define SARVIK_BENCH_EVENT_DIVISOR 1
#endif

namespace bench {

inline int fixedCount(int count) {
    static const bool once = [] {
        const char* value = std::getenv("SARVIK_BENCH_ONCE");
        return value && std::string_view(value) == "1";
    }();
    return once ? 1 : count;
}

// What `count` of an event at the scale a bench names is in the event its tree wrote: a tree that only checks
// that the benches run writes its scaled events at a fraction of their scale (SARVIK_BENCH_EVENT_DIVISOR).
constexpr std::size_t atEventScale(std::size_t count) {
    return count / SARVIK_BENCH_EVENT_DIVISOR;
}

} // namespace bench
