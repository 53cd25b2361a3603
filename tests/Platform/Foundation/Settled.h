// Waits for the whole process's work (fnd::settle) in a test, failing with what is still busy.
#pragma once

#include "Platform/Foundation/Settle.h"

#include <gtest/gtest.h>

inline testing::AssertionResult settled(double limit = fnd::kSettleLimit, fnd::RunLoop* loop = nullptr) {
    auto result = fnd::settle(limit, loop);
    if (result)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "still busy after " << limit << " s:\n" << result.busy;
}
