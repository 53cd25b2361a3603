#include "Platform/Graphics/BlurFilter.h"
#include "Platform/Graphics/Context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// The box blur as plainly written: three passes along the rows then the columns, each pixel the truncated
// mean of the 2r + 1 around it, edges clamped.
std::vector<unsigned char> plainBoxBlur(std::vector<unsigned char> pixels, int w, int h, int channels,
                                        int r) {
    auto pass = [&](std::size_t first, int count, std::size_t step) {
        std::vector<unsigned char> line(std::size_t(count) * channels);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i) {
                int sum = 0;
                for (int k = i - r; k <= i + r; ++k)
                    sum += pixels[first + std::size_t(std::clamp(k, 0, count - 1)) * step + ch];
                line[std::size_t(i) * channels + ch] = static_cast<unsigned char>(sum / (2 * r + 1));
            }
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < channels; ++ch)
                pixels[first + std::size_t(i) * step + ch] = line[std::size_t(i) * channels + ch];
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y)
            pass(std::size_t(y) * w * channels, w, channels);
        for (int x = 0; x < w; ++x)
            pass(std::size_t(x) * channels, h, std::size_t(w) * channels);
    }
    return pixels;
}

} // namespace

// Shadow masks (one channel) and pictures (four), wider and narrower than the box, blurred as the plain
// passes blur them, byte for byte.
TEST(BlurFilter, TheBoxBlurOfMasksAndPicturesIsThePlainOne) {
    struct Case {
        cairo_format_t format;
        int width, height, radius;
    };
    for (Case c : {Case{CAIRO_FORMAT_A8, 41, 23, 3}, Case{CAIRO_FORMAT_A8, 5, 64, 6},
                   Case{CAIRO_FORMAT_A8, 1, 1, 2}, Case{CAIRO_FORMAT_A8, 60, 90, 2},
                   Case{CAIRO_FORMAT_ARGB32, 30, 17, 1}, Case{CAIRO_FORMAT_ARGB32, 9, 40, 7}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " r" +
                     std::to_string(c.radius));
        const int channels = c.format == CAIRO_FORMAT_A8 ? 1 : 4;
        cairo_surface_t* surface = cairo_image_surface_create(c.format, c.width, c.height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // A filled rectangle, with scattered noise on every ninth row: runs of rows alike (as a shadow's mask
        // has) between rows of every value.
        std::vector<unsigned char> pixels(std::size_t(c.width) * c.height * channels);
        unsigned seed = 11;
        for (int y = 0; y < c.height; ++y)
            for (int b = 0; b < c.width * channels; ++b) {
                seed = seed * 1103515245 + 12345;
                const bool inside = y > c.height / 4 && b / channels > c.width / 3;
                const bool noisy = y % 9 == 4 && (seed >> 16) % 3 == 0;
                const auto value = static_cast<unsigned char>(inside ? 255 : noisy ? (seed >> 8) : 0);
                pixels[std::size_t(y) * c.width * channels + b] = value;
                data[std::size_t(y) * stride + b] = value;
            }
        cairo_surface_mark_dirty(surface);
        blurSurface(surface, c.radius);
        const std::vector<unsigned char> expected =
            plainBoxBlur(pixels, c.width, c.height, channels, c.radius);
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int b = 0; b < c.width * channels; ++b)
                differing +=
                    data[std::size_t(y) * stride + b] != expected[std::size_t(y) * c.width * channels + b];
        EXPECT_EQ(differing, 0);
        cairo_surface_destroy(surface);
    }
}
