/*
 * Checks placeholder, tinted and named images by reading single pixels and sizes back. Small
 * images are drawn in bitmap contexts, so the expected colours can be worked out by hand. Several
 * results depend on the main screen's scale and the main bundle path, which are shared by the
 * process; the tests that change them set them back.
 */
#include "Base/Core/ImageHelpers.h"

#include "Base/Core/ScreenDescription.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 1 pixel image: opaque mid grey on the left, transparent on the right.
std::shared_ptr<gfx::Image> greyAndClear() {
    // At scale 1 a point is a pixel, so the unit rectangle below covers just the left one and the
    // right one stays untouched.
    gfx::BitmapContext context({2, 1}, 1);
    context.setFillColor(gfx::Color::rgb(0.5, 0.5, 0.5));
    context.fillRect({0, 0, 1, 1});
    return context.makeImage();
}

// A square PNG of that many pixels a side written at the path.
void writeSquare(const std::filesystem::path& path, int side) {
    gfx::BitmapContext context({double(side), double(side)}, 1);
    context.setFillColor(gfx::Color::rgb(0.5, 0.5, 0.5));
    context.fillRect({0, 0, double(side), double(side)});
    ASSERT_TRUE(context.makeImage()->writePNG(path.string()));
}

void expectNear(const gfx::Color& actualColor, const gfx::Color& expectedColor) {
    // Two steps of an 8-bit channel, about 0.008, leave room for rounding while drawing and
    // blending.
    constexpr double tolerance = 2.0 / 255;
    const auto actual = actualColor.rgba();
    const auto expected = expectedColor.rgba();
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

} // namespace

TEST(ImageHelpers, PlaceholderFillsTheSizeAtTheScreenScale) {
    const auto saved = mainScreen();
    setMainScreen({{320, 480}, 2, {}});
    auto image = placeholderWithsize({40, 40}, gfx::Color::rgb(0, 0, 1));
    // Restored ahead of the ASSERT below, which leaves the test at once when it fails.
    setMainScreen(saved);
    ASSERT_TRUE(image);
    // 40 points at scale 2 make 80 pixels, so pixel (79, 79) further down is the last corner and
    // shows that the fill reaches it.
    EXPECT_EQ(image->pixelWidth(), 80);
    EXPECT_EQ(image->pixelHeight(), 80);
    EXPECT_DOUBLE_EQ(image->size().width, 40);
    expectNear(image->pixel(79, 79), gfx::Color::rgb(0, 0, 1));
    EXPECT_FALSE(placeholderWithsize({40, 40}, std::nullopt));
}

TEST(ImageHelpers, TintColoursOpaquePartsKeepsShadingAndLeavesClearPartsClear) {
    // The scale differs from the default of 1 so that the check below can tell whether tinting
    // carries it over.
    auto image = greyAndClear()->withScale(2);
    auto tinted = blendWithColor(image, gfx::Color::rgb(1, 0, 0));
    ASSERT_TRUE(tinted);
    // Red multiplied by the grey underneath.
    expectNear(tinted->pixel(0, 0), gfx::Color::rgb(0.5, 0, 0));
    EXPECT_NEAR(tinted->pixel(1, 0).alpha(), 0, 1.0 / 255);
    EXPECT_DOUBLE_EQ(tinted->scale(), 2);

    // Without a colour the very same image comes back.
    EXPECT_EQ(blendWithColor(image, std::nullopt), image);
}

TEST(ImageHelpers, IgnoringAlphaTintsAtFullStrength) {
    auto image = greyAndClear();
    const auto halfWhite = gfx::Color::rgb(1, 1, 1, 0.5);
    // At full strength white multiplied by grey is the grey itself; at half strength the white is lighter.
    expectNear(blendWithColorIgnoreAlpha(image, halfWhite)->pixel(0, 0), gfx::Color::rgb(0.5, 0.5, 0.5));
    EXPECT_GT(blendWithColor(image, halfWhite)->pixel(0, 0).rgba().red, 0.3);
    // The alpha of 0.2 is ignored: full green times the grey of 0.5 gives 0.5 green.
    expectNear(blendWithColorIgnoreAlpha(image, gfx::Color::rgb(0, 1, 0, 0.2))->pixel(0, 0),
               gfx::Color::rgb(0, 0.5, 0));
}

// A named image is read and tinted once, and read again when its file changes or goes, or the bundle changes.
TEST(ImageHelpers, NamedImagesAreReadOnceUntilTheirFileOrBundleChanges) {
    const auto folder = makeTestFolder();
    const auto first = folder / "first", second = folder / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // The squares get sides of 1, 2, 3 and later 4 pixels, so the width alone tells which file an
    // image was read from.
    writeSquare(first / "dot.png", 1);
    writeSquare(first / "dot@2x.png", 2);
    writeSquare(second / "dot@2x.png", 3);
    const auto saved = mainScreen();
    // At scale 2 the "@2x" file is preferred to the plain one, hence the width of 2 below.
    setMainScreen({{320, 480}, 2, {}});
    fnd::Bundle::setMainPath(first.string());

    auto image = imageNamed("dot");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    // Pointers are compared here: the second request must return the same object, not an equal
    // one.
    EXPECT_EQ(imageNamed("dot"), image);
    const auto red = gfx::Color::rgb(1, 0, 0);
    auto tinted = imageNamed("dot", red);
    ASSERT_TRUE(tinted);
    EXPECT_EQ(imageNamed("dot", red), tinted);
    expectNear(tinted->pixel(0, 0), gfx::Color::rgb(0.5, 0, 0));
    // The colour is part of what identifies a kept image, so another tint must not return the red
    // one.
    EXPECT_NE(imageNamed("dot", gfx::Color::rgb(0, 1, 0)), tinted);
    EXPECT_EQ(imageNamed("dot", std::nullopt), image);

    // Rewriting the file must refresh the plain image and also the tinted one made from it.
    writeSquare(first / "dot@2x.png", 4);
    EXPECT_EQ(imageNamed("dot")->pixelWidth(), 4);
    EXPECT_EQ(imageNamed("dot", red)->pixelWidth(), 4);
    // With the "@2x" file gone, the lookup falls back to "dot.png" and its single pixel.
    std::filesystem::remove(first / "dot@2x.png");
    EXPECT_EQ(imageNamed("dot")->pixelWidth(), 1);
    EXPECT_EQ(imageNamed("dot", red)->pixelWidth(), 1);

    // The name stays the same while the bundle changes, so an image kept by name alone would
    // wrongly survive.
    fnd::Bundle::setMainPath(second.string());
    EXPECT_EQ(imageNamed("dot")->pixelWidth(), 3);
    EXPECT_FALSE(imageNamed("missing"));

    fnd::Bundle::setMainPath("");
    setMainScreen(saved);
}
