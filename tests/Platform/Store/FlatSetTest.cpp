#include "Platform/Store/FlatSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <unordered_set>

namespace {

struct Identity {
    std::size_t operator()(std::uintptr_t v) const { return v; }
};
// Every value lands in one of four homes: long probe runs that wrap around the end of the table.
struct Clustered {
    std::size_t operator()(std::uintptr_t v) const { return (v & 3) << 61; }
};

// Runs of eight consecutive values share a group of slots.
struct Grouped {
    static constexpr unsigned groupBits = 3;
    std::size_t operator()(std::uintptr_t v) const { return v; }
};

template <typename Hash> void checkAgainstReference(std::uint32_t seed, std::uintptr_t range) {
    store::FlatSet<std::uintptr_t, Hash> set;
    std::unordered_set<std::uintptr_t> reference;
    std::mt19937 random(seed);
    for (int step = 0; step < 20000; ++step) {
        std::uintptr_t v = 1 + random() % range;
        switch (random() % 4) {
        case 0:
        case 1:
            ASSERT_EQ(set.insert(v), reference.insert(v).second) << step;
            break;
        case 2:
            ASSERT_EQ(set.erase(v), reference.erase(v)) << step;
            break;
        default:
            ASSERT_EQ(set.count(v), reference.count(v)) << step;
        }
        ASSERT_EQ(set.size(), reference.size());
        if (step % 997 == 0) {
            std::set<std::uintptr_t> seen(set.begin(), set.end());
            ASSERT_EQ(seen, std::set<std::uintptr_t>(reference.begin(), reference.end())) << step;
        }
        if (step % 5003 == 0) {
            auto copy = set;
            ASSERT_TRUE(copy == set);
            set.clear();
            reference.clear();
            set = std::move(copy);
            reference.insert(set.begin(), set.end());
            ASSERT_EQ(reference.size(), set.size());
        }
    }
    for (std::uintptr_t v = 1; v <= range; ++v)
        ASSERT_EQ(set.count(v), reference.count(v)) << v;
}

} // namespace

// Insert, erase (with its backward shift) and lookups agree with the standard set, also on crowded probe
// runs.
TEST(StoreFlatSet, AgreesWithTheStandardSet) {
    checkAgainstReference<Identity>(1, 300);
    checkAgainstReference<Identity>(2, 5000);
    checkAgainstReference<Clustered>(3, 200);
    // Grouped homes, also while the table is smaller than one group, and on ranges the table wraps over.
    checkAgainstReference<Grouped>(4, 6);
    checkAgainstReference<Grouped>(5, 300);
    checkAgainstReference<Grouped>(6, 50000);
}

TEST(StoreFlatSet, TheFreeMarkerIsNeverAMember) {
    store::FlatSet<std::uintptr_t, Identity> set;
    EXPECT_FALSE(set.insert(0));
    EXPECT_EQ(set.count(0), 0u);
    EXPECT_EQ(set.erase(0), 0u);
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.begin(), set.end());
}
