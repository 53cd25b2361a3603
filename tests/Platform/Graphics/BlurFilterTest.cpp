#include "Platform/Graphics/BlurFilter.h"
#include "Platform/Graphics/Context.h"

#include <gtest/gtest.h>
#include <thread>

using namespace gfx;

namespace {

// Black left half, white right half, at the scale.
ImagePtr edge(double scale = 1) {
    BitmapContext c({80, 40}, scale);
    c.setFillColor(Color::black());
    c.fillRect({0, 0, 40, 40});
    c.setFillColor(Color::white());
    c.fillRect({40, 0, 40, 40});
    return c.makeImage();
}

double red(const ImagePtr& image, int x, int y) {
    return image->pixel(x, y).rgba().red;
}

} // namespace

TEST(BlurFilter, SoftensAnEdgeAndKeepsSizeAndScale) {
    BlurSettings plain{.radius = 8, .saturation = 1, .downsampling = 4, .rangeReduction = 0};
    ImagePtr blurred = blurredImage(edge(2), plain);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), Size(80, 40));
    EXPECT_EQ(blurred->scale(), 2);
    EXPECT_FALSE(blurred->hasAlpha() && blurred->pixel(0, 0).rgba().alpha < 0.99) << "edges stay opaque";
    // Far from the edge the halves keep their colours; across it the brightness rises steadily.
    EXPECT_LT(red(blurred, 2, 40), 0.05);
    EXPECT_GT(red(blurred, 157, 40), 0.95);
    double mid = red(blurred, 80, 40);
    EXPECT_GT(mid, 0.2);
    EXPECT_LT(mid, 0.8);
    double last = -1;
    for (int x = 60; x <= 100; x += 4) {
        EXPECT_GE(red(blurred, x, 40), last - 0.01) << x;
        last = red(blurred, x, 40);
    }
    // Without blur the edge stays sharp apart from the resampling.
    ImagePtr sharp =
        blurredImage(edge(), {.radius = 0, .saturation = 1, .downsampling = 1, .rangeReduction = 0});
    EXPECT_LT(red(sharp, 38, 20), 0.05);
    EXPECT_GT(red(sharp, 41, 20), 0.95);
}

TEST(BlurFilter, SaturationAndRangeReduction) {
    ImagePtr orange = [] {
        BitmapContext c({16, 16});
        c.setFillColor(Color::rgb(1, 0.5, 0));
        c.fillRect({0, 0, 16, 16});
        return c.makeImage();
    }();
    struct Case {
        double saturation, range;
        double r, g, b;
    } cases[] = {
        {1, 0, 1, 0.5, 0},
        // Grey of the same luminance.
        {0, 0, 0.5702, 0.5702, 0.5702},
        {0.5, 0, 0.7851, 0.5351, 0.2851},
        // Range reduction pulls towards mid grey: 0.5 + (v - 0.5) * 0.4.
        {1, 0.6, 0.7, 0.5, 0.3},
        {0, 1, 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        ImagePtr out =
            blurredImage(orange, {.radius = 12, .saturation = c.saturation, .rangeReduction = c.range});
        ASSERT_TRUE(out);
        Color::RGBA p = out->pixel(8, 8).rgba();
        EXPECT_NEAR(p.red, c.r, 0.02) << c.saturation << " " << c.range;
        EXPECT_NEAR(p.green, c.g, 0.02) << c.saturation << " " << c.range;
        EXPECT_NEAR(p.blue, c.b, 0.02) << c.saturation << " " << c.range;
    }
}

TEST(BlurFilter, NullAndOtherThreads) {
    EXPECT_EQ(blurredImage(nullptr), nullptr);
    // The menus blur on a background queue: two images at once on two threads.
    ImagePtr a, b;
    std::thread t1([&] { a = blurredImage(edge()); });
    std::thread t2([&] { b = blurredImage(edge(2)); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->pixelWidth(), 160);
}
