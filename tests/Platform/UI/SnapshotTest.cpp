/*
 * Draws a small view tree into images and reads single pixels back to check scale, cropping,
 * scrolled bounds and blur. The tests share one scene whose two plain colours tell which view a
 * pixel came from.
 */
#include "Platform/UI/Snapshot.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A red view of 100 x 50 with a blue square at (60, 10) inside.
ViewPtr scene() {
    auto root = View::make(Rect{0, 0, 100, 50});
    root->setBackgroundColor(Color::rgb(1, 0, 0));
    auto square = View::make(Rect{60, 10, 30, 30});
    square->setBackgroundColor(Color::rgb(0, 0, 1));
    root->addSubview(square);
    return root;
}

} // namespace

TEST(Snapshot, DrawsTheViewAndItsSubviews) {
    ViewPtr root = scene();
    gfx::ImagePtr image = snapshotImage(*root, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_EQ(image->size(), Size(100, 50));
    // Pixels are counted after scaling: at scale 2, pixel (150, 50) is point (75, 25), inside the
    // square.
    EXPECT_EQ(image->pixel(10, 10), Color::rgb(1, 0, 0));
    EXPECT_EQ(image->pixel(150, 50), Color::rgb(0, 0, 1));

    // A part of it, in the view's bounds coordinates, also when the bounds are moved (scrolled).
    gfx::ImagePtr part = snapshotImage(*root, Rect{50, 0, 50, 50}, 1);
    ASSERT_TRUE(part);
    // The crop starts at x = 50, so pixel 20 is point 70 in the square and pixel 5 is point 55
    // beside it.
    EXPECT_EQ(part->pixel(5, 25), Color::rgb(1, 0, 0));
    EXPECT_EQ(part->pixel(20, 25), Color::rgb(0, 0, 1));
    root->setBounds({50, 0, 100, 50});
    gfx::ImagePtr scrolled = snapshotImage(*root, Rect{50, 0, 50, 50}, 1);
    ASSERT_TRUE(scrolled);
    EXPECT_EQ(scrolled->pixel(20, 25), Color::rgb(0, 0, 1));

    // An area without width gives no image.
    EXPECT_EQ(snapshotImage(*root, Rect{0, 0, 0, 10}, 1), nullptr);
}

TEST(Snapshot, BlurredCopyMixesNeighbouringColours) {
    ViewPtr root = scene();
    gfx::ImagePtr blurred =
        blurredSnapshot(*root, {.radius = 16, .saturation = 1, .downsampling = 4, .rangeReduction = 0}, 1);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), Size(100, 50));
    // x = 60 is the square's left edge, where the blur has to mix both colours.
    Color::RGBA edge = blurred->pixel(60, 25).rgba();
    EXPECT_GT(edge.red, 0.2);
    EXPECT_GT(edge.blue, 0.2);
    EXPECT_GT(blurred->pixel(5, 25).rgba().red, 0.9);
}
