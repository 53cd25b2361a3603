/*
 * Feeds next() and uniform() from one shared generator, created and clock-seeded on first use;
 * seed() restarts its sequence.
 */
#include "Base/Core/HVRandomSource.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/RunLoop.h"

#include <chrono>
#include <random>

namespace {

std::minstd_rand& generator() {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "one generator, unguarded, for the screens");
    static std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    return random;
}

} // namespace

namespace HVRandomSource {

std::uint32_t next() {
    return static_cast<std::uint32_t>(generator()());
}

double uniform(double upTo) {
    return std::uniform_real_distribution<double>(0, upTo)(generator());
}

void seed(std::uint64_t seed) {
    // 2147483647 is the generator's modulus, so reducing first keeps the narrowing cast from
    // changing the seed's residue; the engine takes a remainder of 0 as 1.
    generator().seed(static_cast<std::minstd_rand::result_type>(seed % 2147483647u));
}

} // namespace HVRandomSource
