// Lets a screen come to rest before a test looks at it or takes its picture: the work in flight (pictures
// decoded on queues, downloads), then virtual time for the fades, then whatever those started.
#pragma once

#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Driver.h"

#include <gtest/gtest.h>

inline testing::AssertionResult screenAtRest(ui::Driver& driver, double fadeSeconds) {
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            driver.wait(fadeSeconds);
        if (auto settled = driver.idle(); !settled)
            return testing::AssertionFailure() << "still busy after " << fnd::kSettleLimit << " s:\n"
                                               << settled.busy;
    }
    return testing::AssertionSuccess();
}
