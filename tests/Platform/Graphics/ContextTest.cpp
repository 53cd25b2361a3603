/*
 * Draws small pictures into a BitmapContext, turns them into images with makeImage or takeImage,
 * and reads single pixels back. Drawing coordinates are points, while pixel() takes stored pixels
 * counted from the top left, so at scale 2 each point spans two pixels. Most tests pick pixels
 * well inside a shape, away from smoothed edges, and compare them through near. One test instead
 * compares whole bitmaps byte by byte with the same drawing made directly with cairo.
 */
#include "Platform/Graphics/Context.h"

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace gfx;

namespace {

::testing::AssertionResult near(const Color& actual, const Color& expected, double tolerance = 0.02) {
    // Both colours are compared as RGBA, so a grey can be checked against an RGB colour. The
    // default tolerance of 0.02 is about five levels of 255, which leaves room for eight-bit
    // rounding.
    Color::RGBA a = actual.rgba(), e = expected.rgba();
    if (std::abs(a.red - e.red) <= tolerance && std::abs(a.green - e.green) <= tolerance &&
        std::abs(a.blue - e.blue) <= tolerance && std::abs(a.alpha - e.alpha) <= tolerance)
        return ::testing::AssertionSuccess();
    // Returning a result with a message, not a bool, lets a failed EXPECT_TRUE print both colours.
    return ::testing::AssertionFailure()
           << "got (" << a.red << ", " << a.green << ", " << a.blue << ", " << a.alpha << ") expected ("
           << e.red << ", " << e.green << ", " << e.blue << ", " << e.alpha << ")";
}

} // namespace

TEST(Context, FillsStrokesAndScale) {
    BitmapContext c({20, 10}, 2);
    EXPECT_EQ(c.pixelWidth(), 40);
    EXPECT_EQ(c.pixelHeight(), 20);
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 10, 10});
    c.setStrokeColor(Color::rgb(0, 0, 1));
    c.setLineWidth(2);
    // The line is centred on x = 15 and 2 wide, so it covers points 14 to 16, or pixels 28 to 31.
    // Pixels 29 and 30 lie on either side of its centre, and pixel 25 lies in the gap before it.
    c.strokeLine({15, 0}, {15, 10});
    ImagePtr image = c.makeImage();
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), Size(20, 10));
    EXPECT_TRUE(near(image->pixel(5, 5), Color::rgb(1, 0, 0)));
    EXPECT_TRUE(near(image->pixel(25, 5), Color::clear()));
    EXPECT_TRUE(near(image->pixel(29, 10), Color::rgb(0, 0, 1)));
    EXPECT_TRUE(near(image->pixel(30, 10), Color::rgb(0, 0, 1)));
}

TEST(Context, ASnapshotKeepsWhatWasDrawnThenAndATakenImageKeepsTheBitmap) {
    BitmapContext c({4, 2}, 2);
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 4, 2});
    ImagePtr snapshot = c.makeImage();
    c.setFillColor(Color::rgb(0, 0, 1));
    // This covers pixels 0 to 3 in both directions, including the pixel read from the snapshot
    // next, so a snapshot that shared the live bitmap would show blue.
    c.fillRect({0, 0, 2, 2});
    EXPECT_TRUE(near(snapshot->pixel(1, 1), Color::rgb(1, 0, 0)));

    // Taking the image uses up the context: it is invalid afterwards, and a second take gives
    // null. A caller that wants to go on drawing needs makeImage.
    ImagePtr taken = std::move(c).takeImage(ImageOrientation::Right);
    EXPECT_FALSE(c.isValid());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->scale(), 2);
    EXPECT_EQ(taken->orientation(), ImageOrientation::Right);
    // Set back to Up so that the pixels are read as they were stored: 8 by 4, blue in columns 0 to
    // 3 and red in 4 to 7.
    const ImagePtr upright = taken->withOrientation(ImageOrientation::Up);
    EXPECT_TRUE(near(upright->pixel(1, 1), Color::rgb(0, 0, 1)));
    EXPECT_TRUE(near(upright->pixel(6, 1), Color::rgb(1, 0, 0)));
    EXPECT_FALSE(std::move(c).takeImage()) << "the bitmap was taken once";
}

TEST(Context, BottomLeftOriginPutsTheFirstRowAtTheBottom) {
    BitmapContext c({1, 3}, 1, BitmapContext::Origin::BottomLeft);
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 1, 1});
    ImagePtr image = c.makeImage();
    // With y counted upwards, the rectangle at y = 0 fills the last of the three rows.
    EXPECT_TRUE(near(image->pixel(0, 2), Color::rgb(1, 0, 0)));
    EXPECT_TRUE(near(image->pixel(0, 0), Color::clear()));
}

TEST(Context, BlendModesSourceAtopAndMultiply) {
    // A half-covered icon: tinting with source-atop paints only where it has coverage, multiply keeps
    // shading.
    BitmapContext c({2, 1});
    // Only the left pixel is painted; the right one stays transparent and stands for the part of
    // the icon without coverage.
    c.setFillColor(Color::grey(0.5));
    c.fillRect({0, 0, 1, 1});
    ImagePtr icon = c.makeImage();

    BitmapContext tint({2, 1});
    tint.drawImage(*icon, {0, 0, 2, 1});
    tint.setBlendMode(BlendMode::SourceAtop);
    tint.setFillColor(Color::rgb(0, 0, 1));
    tint.fillRect({0, 0, 2, 1});
    // After the fill the left pixel is plain blue and its shading is gone. Multiplying by the icon
    // brings it back: (0, 0, 1) · 0.5 = (0, 0, 0.5). The right pixel is still clear, since the
    // icon is empty there too.
    tint.setBlendMode(BlendMode::Multiply);
    tint.drawImage(*icon, {0, 0, 2, 1});
    ImagePtr tinted = tint.makeImage();
    EXPECT_TRUE(near(tinted->pixel(0, 0), Color::rgb(0, 0, 0.5)));
    EXPECT_TRUE(near(tinted->pixel(1, 0), Color::clear()));
}

TEST(Context, LinearGradientStopsAndExtension) {
    BitmapContext c({100, 10});
    // The gradient runs from x = 25 to 75. The two flags extend it before the start and after the
    // end, here only after.
    c.drawLinearGradient(Gradient::evenly({Color::rgb(1, 0, 0), Color::rgb(0, 0, 1)}), {25, 0}, {75, 0},
                         false, true);
    ImagePtr image = c.makeImage();
    EXPECT_TRUE(near(image->pixel(10, 5), Color::clear())) << "not extended before the start";
    // The centre of pixel 50 is at 50.5, slightly past the middle (0.51 of the way), hence the
    // wider tolerance.
    EXPECT_TRUE(near(image->pixel(50, 5), Color::rgb(0.5, 0, 0.5), 0.03));
    EXPECT_TRUE(near(image->pixel(90, 5), Color::rgb(0, 0, 1))) << "extended after the end";
}

TEST(Context, ClipsToPathsAndMasks) {
    BitmapContext maskContext({10, 10});
    maskContext.setFillColor(Color::white());
    // Opaque white on the left half and nothing on the right: paint passes only through the left.
    maskContext.fillRect({0, 0, 5, 10});
    ImagePtr mask = maskContext.makeImage();

    BitmapContext c({10, 10});
    c.save();
    c.clipToMask({0, 0, 10, 10}, *mask);
    c.setFillColor(Color::rgb(0, 1, 0));
    c.fillRect({0, 0, 10, 10});
    // Drops the mask before the next clip. Clips narrow each other, so without this the red on the
    // right half would be held back.
    c.restore();
    c.save();
    c.clip(Path::ellipse({0, 0, 10, 10}));
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({5, 0, 5, 10});
    c.restore();
    ImagePtr image = c.makeImage();
    EXPECT_TRUE(near(image->pixel(2, 5), Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(image->pixel(8, 5), Color::rgb(1, 0, 0)));
    // The pixel's centre (9.5, 0.5) is about 6.4 from the ellipse's centre (5, 5), beyond its
    // radius of 5.
    EXPECT_TRUE(near(image->pixel(9, 0), Color::clear())) << "outside the ellipse";
}

TEST(Context, ImagesDrawUprightInEveryOrientation) {
    // A 2x1 stored bitmap: red on the left, blue on the right.
    BitmapContext c({2, 1});
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 1, 1});
    c.setFillColor(Color::rgb(0, 0, 1));
    c.fillRect({1, 0, 1, 1});
    ImagePtr stored = c.makeImage();
    struct Case {
        ImageOrientation orientation;
        Point red; // where the stored left pixel shows in the upright image
    };
    // Up, Down and their mirrored forms stay two wide and one high, so red is at x 0 or 1.
    // DownMirrored flips top and bottom, which changes nothing in a single row. The other four are
    // quarter turns: the picture becomes one wide and two high, and red is at y 0 or 1.
    const Case cases[] = {
        {ImageOrientation::Up, {0, 0}},           {ImageOrientation::Down, {1, 0}},
        {ImageOrientation::UpMirrored, {1, 0}},   {ImageOrientation::DownMirrored, {0, 0}},
        {ImageOrientation::Right, {0, 0}},        {ImageOrientation::Left, {0, 1}},
        {ImageOrientation::LeftMirrored, {0, 0}}, {ImageOrientation::RightMirrored, {0, 1}},
    };
    for (const Case& k : cases) {
        ImagePtr oriented = stored->withOrientation(k.orientation);
        // The size is already the upright one, with the sides swapped for quarter turns, so each
        // stored pixel fills exactly one output pixel.
        Size size = oriented->size();
        BitmapContext out(size);
        out.drawImage(*oriented, {0, 0, size.width, size.height});
        ImagePtr upright = out.makeImage();
        EXPECT_TRUE(near(upright->pixel(int(k.red.x), int(k.red.y)), Color::rgb(1, 0, 0), 0.05))
            << "orientation " << int(k.orientation);
    }
}

TEST(Context, ImagesDrawnMuchSmallerAverageTheirPixelsAtEverySize) {
    // 120x60 stored pixels: a one-pixel black and white check on the left half, red on the right.
    BitmapContext c({120, 60});
    c.setFillColor(Color::white());
    c.fillRect({0, 0, 60, 60});
    c.setFillColor(Color::black());
    // Each row starts one pixel further on than the row above, or back at 0, which makes the
    // check.
    for (int y = 0; y < 60; ++y)
        for (int x = y % 2; x < 60; x += 2)
            c.fillRect({double(x), double(y), 1, 1});
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({60, 0, 60, 60});
    ImagePtr image = c.makeImage();
    // Each size twice (the second from what the first left behind), a mirrored one and a
    // smaller one again after it.
    struct Case {
        // In points, drawn at scale 2: 40 by 20 becomes 80 by 40 pixels, two thirds of the stored
        // size, and 12 by 6 becomes 24 by 12, a fifth of it.
        double width, height;
        bool mirrored;
    };
    for (const Case& k : {Case{40, 20, false}, Case{40, 20, false}, Case{24, 12, false}, Case{24, 12, true},
                          Case{40, 20, false}, Case{12, 6, false}}) {
        // Each drawing gets a new target, so only the image is carried over from one case to the
        // next.
        BitmapContext out({k.width, k.height}, 2);
        if (k.mirrored) {
            // Together these map x to width - x. The translation must come first, or the flipped
            // picture would fall left of the bitmap.
            out.translate(k.width, 0);
            out.scale(-1, 1);
        }
        out.drawImage(*image, {0, 0, k.width, k.height});
        ImagePtr drawn = out.makeImage();
        int w = drawn->pixelWidth(), h = drawn->pixelHeight();
        // The middle of each half, far from the edge between them; mirroring swaps the two.
        Point check = {w * 0.25, h * 0.5}, red = {w * 0.75, h * 0.5};
        if (k.mirrored)
            std::swap(check, red);
        // The check averages to grey (no single pixel picked), the red half stays red, and the edge
        // between them sits in the middle at this size.
        EXPECT_TRUE(near(drawn->pixel(int(check.x), int(check.y)), Color::grey(0.5), 0.1)) << k.width;
        EXPECT_TRUE(near(drawn->pixel(int(red.x), int(red.y)), Color::rgb(1, 0, 0))) << k.width;
        // At a width of 80 this reads pixel 38, the next check pixel 41. Pixels 39 and 40, next to
        // the edge, are left out because filtering may mix the halves there. Mirrored, the two
        // positions trade places.
        EXPECT_TRUE(near(drawn->pixel(k.mirrored ? w / 2 + 1 : w / 2 - 2, h / 2), Color::grey(0.5), 0.1))
            << k.width;
        EXPECT_TRUE(near(drawn->pixel(k.mirrored ? w / 2 - 2 : w / 2 + 1, h / 2), Color::rgb(1, 0, 0)))
            << k.width;
    }
}

TEST(Context, ImagesDrawnAgainAtOnePlaceMatchAStraightDrawingOfTheirOwnImageScaleAndPlace) {
    // Two pictures alike in size (a gradient and its mirror in other colours), drawn in turn onto a
    // patterned background at fractions of a pixel, at scales near and far from one, faded, under clips of
    // whole pixels and of fractions; each drawing is compared with the same image drawn straight with the
    // painting library. Places repeat, so that what an earlier drawing left behind is met again.
    // 26 pixels square: every drawing below is at least three quarters of its size (no reduced copy).
    auto picture = [](Color from, Color to) {
        BitmapContext c({13, 13}, 2);
        c.drawLinearGradient(Gradient::evenly({from, to}), {0, 0}, {13, 13});
        // The gradient is symmetric about its diagonal; this upright bar is not, so a picture
        // drawn with x and y swapped would differ.
        c.setFillColor(Color::rgb(0, 0, 0, 0.5));
        c.fillRect({3, 3, 2, 7});
        return c.makeImage();
    };
    ImagePtr first = picture(Color::rgb(1, 0.5, 0), Color::rgb(0.2, 0.2, 0.8));
    ImagePtr second = picture(Color::rgb(0.1, 0.9, 0.3, 0.6), Color::rgb(0.9, 0.1, 0.7));
    auto background = [](Context& c) {
        for (int i = 0; i < 8; ++i) {
            // Eight bands of 5 points fill the width of 40. Their alpha rises from 0.5 to about
            // 0.94, so blending with a partly transparent target is compared too.
            c.setFillColor(Color::rgb(i / 8.0, 1 - i / 8.0, 0.5, 0.5 + i / 16.0));
            c.fillRect({i * 5.0, 0, 5, 30});
        }
    };
    struct Case {
        const Image* image;
        Rect rect;
        double scale, alpha;
        Rect clip; // empty: none
    };
    // Plain pointers for the table; first and second own the images and outlive the loop.
    const Image* a = first.get();
    const Image* b = second.get();
    const Rect none;
    // Neighbouring cases mostly differ in one thing: the image, the place, the scale, the alpha or
    // the clip. A result wrongly reused from an earlier drawing would therefore show up. The last
    // case repeats the first after all the others. The greatest reduction is 20 points at scale 1
    // from 26 pixels, about 0.77.
    const Case cases[] = {
        {a, {4, 4, 12.48, 12.48}, 2, 1, none},       {a, {4, 4, 12.48, 12.48}, 2, 1, none},
        {b, {4, 4, 12.48, 12.48}, 2, 1, none},       {a, {4.3, 3.7, 12.48, 12.48}, 2, 1, none},
        {a, {4, 4, 12.48, 12.48}, 1.8, 1, none},     {a, {4, 4, 12.48, 12.48}, 2, 0.6, none},
        {a, {1.25, 2.5, 30, 20}, 2, 1, none},        {a, {1.25, 2.5, 30, 20}, 1, 1, none},
        {b, {1.25, 2.5, 30, 20}, 1, 1, none},        {a, {0, 0, 40, 40}, 1, 1, {2, 3, 20, 10}},
        {a, {0, 0, 40, 40}, 1, 1, {2.5, 3, 20, 10}}, {a, {4, 4, 12.48, 12.48}, 2, 1, none},
    };
    int index = 0;
    for (const Case& k : cases) {
        BitmapContext drawn({40, 30}, k.scale), straight({40, 30}, k.scale);
        background(drawn);
        background(straight);
        if (!k.clip.isEmpty())
            drawn.clip(Path::rect(k.clip));
        drawn.setAlpha(k.alpha);
        drawn.drawImage(*k.image, k.rect);

        // The reference drawing works on the context's own cairo_t, in the same point coordinates,
        // and does not go through drawImage.
        cairo_t* cr = straight.cairo();
        if (!k.clip.isEmpty()) {
            cairo_rectangle(cr, k.clip.x(), k.clip.y(), k.clip.width(), k.clip.height());
            cairo_clip(cr);
        }
        // Needed because the padded pattern set below goes on beyond the image: without this clip
        // its edge colours would cover the rest of the target.
        cairo_rectangle(cr, k.rect.x(), k.rect.y(), k.rect.width(), k.rect.height());
        cairo_clip(cr);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(k.image->surface());
        cairo_matrix_t m;
        // A pattern matrix maps target to image, the reverse of a drawing transform. With the
        // translation below, x = 4 in the first case becomes 0 and x = 16.48 becomes 12.48 · 26 /
        // 12.48 = 26.
        cairo_matrix_init_scale(&m, k.image->pixelWidth() / k.rect.width(),
                                k.image->pixelHeight() / k.rect.height());
        cairo_matrix_translate(&m, -k.rect.x(), -k.rect.y());
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, k.alpha);
        // The context holds its own reference to its source, so this only gives up the one from
        // creation.
        cairo_pattern_destroy(pattern);

        ImagePtr got = drawn.makeImage(), want = straight.makeImage();
        ASSERT_EQ(got->pixelWidth(), want->pixelWidth());
        // The stored (premultiplied) bytes.
        cairo_surface_flush(got->surface());
        // Cairo asks for a flush before a surface's bytes are read directly, so that pending
        // drawing has reached them.
        cairo_surface_flush(want->surface());
        const unsigned char* g = cairo_image_surface_get_data(got->surface());
        const unsigned char* w = cairo_image_surface_get_data(want->surface());
        // One stride serves both bitmaps, as they are made alike and their widths were just found
        // equal.
        const int stride = cairo_image_surface_get_stride(got->surface());
        int worst = 0;
        for (int y = 0; y < got->pixelHeight(); ++y)
            for (int x = 0; x < got->pixelWidth() * 4; ++x)
                worst = std::max(worst, std::abs(int(g[y * stride + x]) - int(w[y * stride + x])));
        // The painting library rounds its sample positions from where on the target it draws, so that a
        // filtered pixel may fall on the other side of a rounding step: one level at most.
        EXPECT_LE(worst, 1) << "case " << index;
        ++index;
    }
}

TEST(Context, ShadowFallsAtItsOffset) {
    BitmapContext c({40, 40});
    // With no blur the shadow is a sharp copy of the square, moved from 5–15 to 15–25. The three
    // pixels read below lie in the square, in its shadow and beyond both.
    c.setShadow({10, 10}, 0, Color::black());
    c.setFillColor(Color::white());
    c.fillRect({5, 5, 10, 10});
    ImagePtr image = c.makeImage();
    EXPECT_TRUE(near(image->pixel(10, 10), Color::white()));
    EXPECT_TRUE(near(image->pixel(22, 22), Color::black()));
    EXPECT_TRUE(near(image->pixel(35, 35), Color::clear()));
}

TEST(Context, TextDrawsInTheFillColourAndWraps) {
    BitmapContext c({60, 60});
    c.setFillColor(Color::rgb(0, 0, 1));
    Size drawn = c.drawText("WWW WWW WWW", Rect(0, 0, 60, 60), Font::boldSystem(14));
    EXPECT_LE(drawn.width, 60);
    EXPECT_GT(drawn.height, 30) << "wrapped over several lines";
    ImagePtr image = c.makeImage();
    // Glyph shapes depend on the installed font, so pixels are counted rather than read at fixed
    // places. Faint edge pixels with alpha of 0.5 or less are skipped.
    int blue = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (image->pixel(x, y).alpha() > 0.5)
                blue += image->pixel(x, y).rgba().blue > 0.9 ? 1 : 0;
    EXPECT_GT(blue, 50);
}

TEST(Context, StretchableImagesKeepTheirCaps) {
    // Columns red | green | blue, rows the same colours lighter below: caps of one point on the left and top.
    BitmapContext source({3, 3}, 1);
    source.setFillColor(Color::rgb(1, 0, 0));
    source.fillRect({0, 0, 1, 3});
    source.setFillColor(Color::rgb(0, 1, 0));
    source.fillRect({1, 0, 1, 3});
    source.setFillColor(Color::rgb(0, 0, 1));
    source.fillRect({2, 0, 1, 3});
    // One point is kept at the left and one at the top. Of three columns that leaves one to
    // stretch and one as the right cap.
    ImagePtr image = source.makeImage()->stretchable(1, 1);
    ASSERT_TRUE(image->isStretchable());

    BitmapContext c({12, 6}, 1);
    c.drawImage(*image, {0, 0, 12, 6});
    ImagePtr out = c.makeImage();
    // In the twelve columns red stays in column 0, blue in column 11, and green stretches over 1
    // to 10. Columns 1 and 10 would show a cap that had been stretched or blurred. The rows read
    // lie in the top cap, the middle and the bottom.
    for (int y : {0, 3, 5}) {
        EXPECT_TRUE(near(out->pixel(0, y), Color::rgb(1, 0, 0))) << y;
        EXPECT_TRUE(near(out->pixel(1, y), Color::rgb(0, 1, 0))) << y;
        EXPECT_TRUE(near(out->pixel(6, y), Color::rgb(0, 1, 0))) << y;
        EXPECT_TRUE(near(out->pixel(10, y), Color::rgb(0, 1, 0))) << y;
        EXPECT_TRUE(near(out->pixel(11, y), Color::rgb(0, 0, 1))) << y;
    }
}
