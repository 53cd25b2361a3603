// Lets a screen come to rest before a test looks at it or takes its picture: the work in flight (pictures
// decoded on queues, downloads), then virtual time for the fades, then whatever those started.
#pragma once

#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Driver.h"

#include <gtest/gtest.h>

#include <functional>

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

// Until `done` holds: the work in flight gets real time until it ends (or `done` holds), then virtual time moves
// on by `step`, for at most `virtualLimit` seconds of virtual time. The two clocks never share one wait.
inline bool untilDone(ui::Driver& driver, const std::function<bool()>& done, double step = 0.05,
                      double virtualLimit = 20) {
    for (double passed = 0; passed <= virtualLimit && !done(); passed += step) {
        if (fnd::runWhileWorking(done))
            break;
        driver.wait(step);
    }
    return done();
}
