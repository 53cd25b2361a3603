/*
 * Checks that an enabled assertion evaluates its condition once and dies naming its place when
 * broken, and that a disabled one does not evaluate it.
 */
#include "Platform/Foundation/Assert.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
bool counted(bool value) {
    ++evaluations;
    return value;
}

TEST(AssertTest, AHoldingConditionGoesOnAndABrokenOneStopsWithItsPlace) {
    SARVIK_ASSERT(counted(true), "holds");
#if !defined(NDEBUG) || defined(SARVIK_ASSERTS)
    EXPECT_EQ(evaluations, 1);
    EXPECT_DEATH(SARVIK_ASSERT(1 + 1 == 3, "arithmetic"), "AssertTest.cpp:[0-9]+: 1 \\+ 1 == 3 does not hold: arithmetic");
#else
    EXPECT_EQ(evaluations, 0);
#endif
}

} // namespace
