// Waiting for a map view's route: the frames that draw its grid, the searches they queue and the outcomes
// those hand back.
#pragma once

#include "Modules/Map/HVMapGLView.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Driver.h"

#include <gtest/gtest.h>

// Frames until one is painted that leaves no search queued: before each, the searches already queued run and
// their outcomes arrive. Fails the test, rather than hanging it, when searches keep coming.
inline void settleRouteSearches(ui::Driver& driver, HVMapGLView& view) {
    for (int frames = 1;; ++frames) {
        auto idle = driver.idle();
        ASSERT_TRUE(idle) << idle.busy;
        const std::size_t searching = view.pathFindingOperationQueue().operationCount();
        if (searching == 0)
            return;
        if (frames == 50) {
            ADD_FAILURE() << searching << " route searches still queued after " << frames << " frames";
            return;
        }
    }
}
