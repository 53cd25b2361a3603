/*
 * Checks that the universal frame is in portrait points, taken from native pixels if known and
 * otherwise from the bounds.
 */
#include "Base/Core/ScreenDescription.h"

#include <gtest/gtest.h>

TEST(ScreenDescription, UniversalFrameIsPortraitPoints) {
    HVScreenDescription phone{{320, 480}, 2, std::nullopt};
    EXPECT_EQ(universalFrame(phone), gfx::Rect(0, 0, 320, 480));

    // Native pixels win over bounds, which may be landscape.
    HVScreenDescription rotated{{667, 375}, 2, gfx::Size(750, 1334)};
    // 750 / 2 by 1334 / 2, not the landscape bounds of 667 by 375.
    EXPECT_EQ(universalFrame(rotated), gfx::Rect(0, 0, 375, 667));

    HVScreenDescription previous = mainScreen();
    setMainScreen(HVScreenDescription{{414, 736}, 3, gfx::Size(1242, 2208)});
    EXPECT_EQ(universalFrame(), gfx::Rect(0, 0, 414, 736));
    setMainScreen(previous);
}
