/*
 * Checks the picture operations by drawing small bitmaps in known colours, running an operation
 * and reading back sizes and single pixels. Sizes are in points but pixel() takes pixel
 * coordinates, so an image's scale matters when choosing a pixel to test.
 */
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Graphics/Context.h"

#include <gtest/gtest.h>

using namespace gfx;

namespace {

// 200 x 100 points: red left half, blue right half.
ImagePtr halves() {
    BitmapContext c({200, 100});
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 100, 100});
    c.setFillColor(Color::rgb(0, 0, 1));
    c.fillRect({100, 0, 100, 100});
    return c.makeImage();
}

} // namespace

TEST(ImageOps, ScaleCropFitAndFill) {
    ImagePtr image = halves();
    // 20 x 10 points at scale 2 make 40 x 20 pixels, with the colour border at x = 20.
    ImagePtr scaled = scaledImage(image, {20, 10}, 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 40);
    EXPECT_EQ(scaled->size(), Size(20, 10));
    EXPECT_EQ(scaled->pixel(5, 10), Color::rgb(1, 0, 0));

    // The crop covers x = 90 to 110, so its columns 0 to 9 are red and 10 to 19 blue.
    ImagePtr cropped = croppedImage(image, {90, 0, 20, 10});
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->pixel(2, 5), Color::rgb(1, 0, 0));
    EXPECT_EQ(cropped->pixel(17, 5), Color::rgb(0, 0, 1));
    EXPECT_FALSE(croppedImage(image, {300, 0, 10, 10})) << "outside the image";

    // The smaller ratio decides: 50 / 200 = 0.25 against 50 / 100 = 0.5.
    ImagePtr fit = resizedToFit(image, {50, 50});
    EXPECT_EQ(fit->size(), Size(50, 25));
    // A quarter-turned picture fits by its upright size.
    ImagePtr turned = resizedToFit(image->withOrientation(ImageOrientation::Right), {50, 50});
    EXPECT_EQ(turned->size(), Size(25, 50));

    // Here the larger ratio decides, 100 / 100 = 1, and 50 columns go from each side.
    ImagePtr fill = resizedToFill(image, {100, 100});
    EXPECT_EQ(fill->size(), Size(100, 100));
    EXPECT_EQ(fill->pixel(10, 50), Color::rgb(1, 0, 0)) << "cropped at the centre";
    EXPECT_EQ(fill->pixel(90, 50), Color::rgb(0, 0, 1));
}

TEST(ImageOps, DarkenAndOverlay) {
    BitmapContext c({4, 1});
    c.setFillColor(Color::white());
    c.fillRect({0, 0, 2, 1});
    ImagePtr icon = c.makeImage()->withScale(2);
    ImagePtr dark = darkenedImage(icon);
    EXPECT_EQ(dark->scale(), 2);
    EXPECT_NEAR(dark->pixel(0, 0).rgba().red, 0.53, 0.01);
    EXPECT_EQ(dark->pixel(3, 0).alpha(), 0) << "transparent parts stay transparent";

    // Only the top five rows are painted, so the picture shows below them; the result takes the
    // frame's size.
    BitmapContext frame({50, 50});
    frame.setFillColor(Color::rgb(0, 1, 0));
    frame.fillRect({0, 0, 50, 5});
    ImagePtr framed = overlaidImage(halves(), frame.makeImage());
    EXPECT_EQ(framed->size(), Size(50, 50));
    EXPECT_EQ(framed->pixel(25, 2), Color::rgb(0, 1, 0));
    EXPECT_EQ(framed->pixel(10, 30), Color::rgb(1, 0, 0));
}
