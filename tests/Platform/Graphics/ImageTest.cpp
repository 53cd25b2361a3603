#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/QuickPng.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace gfx;

namespace {

ImagePtr sample() {
    BitmapContext c({4, 2});
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 2, 2});
    c.setFillColor(Color::rgb(0, 0, 1, 0.5));
    c.fillRect({2, 0, 2, 2});
    return c.makeImage();
}

// Puts an EXIF APP1 segment with the orientation tag after the JPEG's start marker.
std::vector<std::uint8_t> withExifOrientation(std::vector<std::uint8_t> jpeg, std::uint8_t orientation) {
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0,           0, 0, 1, 0, 0x12, 0x01, 3,
                                      0,   1,   0,  0, 0, orientation, 0, 0, 0, 0, 0,    0,    0};
    std::vector<std::uint8_t> segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    std::size_t length = segment.size() - 2;
    segment[2] = std::uint8_t(length >> 8);
    segment[3] = std::uint8_t(length & 0xff);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The quick PNG of the image reads back with every pixel of the cairo writer's PNG of it, with an alpha
// channel only when the image is translucent.
void expectReadsBackAsTheUsualPNG(const Image& image, bool translucent) {
    ImagePtr quick = Image::decode(quickPngData(image)), usual = Image::decode(image.pngData());
    ASSERT_TRUE(quick && usual);
    EXPECT_EQ(quick->hasAlpha(), translucent);
    ASSERT_EQ(quick->pixelWidth(), image.pixelWidth());
    ASSERT_EQ(quick->pixelHeight(), image.pixelHeight());
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            ASSERT_EQ(quick->pixel(x, y), usual->pixel(x, y))
                << x << "," << y << (translucent ? " with alpha" : "");
}

} // namespace

TEST(Image, PNGRoundTripKeepsPixelsAndAlpha) {
    ImagePtr image = sample();
    std::vector<std::uint8_t> png = image->pngData();
    ASSERT_GT(png.size(), 8u);
    ImagePtr back = Image::decode(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    EXPECT_EQ(back->size(), Size(2, 1));
    EXPECT_EQ(back->pixel(0, 0), Color::rgb(1, 0, 0));
    EXPECT_NEAR(back->pixel(3, 1).alpha(), 0.5, 0.01);
    EXPECT_TRUE(back->hasAlpha());

    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "ImageTest";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(image->writePNG((dir / "sample@2x.png").string()));
    ImagePtr file = Image::fromFile((dir / "sample@2x.png").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->scale(), 2);
}

// The quickly compressed PNG reads back with the same pixels: opaque as RGB, the half-transparent half with its
// colour taken apart from its alpha.
TEST(Image, QuickPNGReadsBackWithThePixelsAndAlpha) {
    ImagePtr image = sample();
    ImagePtr back = Image::decode(quickPngData(*image));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    EXPECT_EQ(back->pixelHeight(), 2);
    EXPECT_EQ(back->pixel(1, 1), Color::rgb(1, 0, 0));
    EXPECT_NEAR(back->pixel(3, 1).alpha(), 0.5, 0.01);
    EXPECT_NEAR(back->pixel(3, 1).rgba().blue, 1, 0.01);

    ImagePtr opaque = Image::filled(3, 5, Color::rgb(0.2, 0.4, 0.6));
    ImagePtr opaqueBack = Image::decode(quickPngData(*opaque));
    ASSERT_TRUE(opaqueBack);
    EXPECT_FALSE(opaqueBack->hasAlpha());
    EXPECT_EQ(opaqueBack->pixel(2, 4), opaque->pixel(2, 4));
}

// Every pixel of a picture whose rows and neighbours all differ reads back as the cairo writer's PNG of it
// does (each row is filtered against the pixel before it, channel by channel), opaque and with alpha.
TEST(Image, QuickPNGReadsBackAsTheUsualPNGDoes) {
    for (bool translucent : {false, true}) {
        BitmapContext c({37, 23});
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                c.setFillColor(Color::rgb((x * 7 % 37) / 36.0, (y * 5 % 23) / 22.0, ((x + y) % 11) / 10.0,
                                          translucent ? 0.2 + 0.8 * ((x * y) % 9) / 8.0 : 1));
                c.fillRect({double(x), double(y), 1, 1});
            }
        expectReadsBackAsTheUsualPNG(*c.makeImage(), translucent);
    }
}

// A large picture's rows are filtered and compressed a slice at a time: it reads back with every pixel the
// cairo writer's PNG of it gives, as RGB when it is opaque and with its alpha when only its last rows are not.
TEST(Image, ALargeQuickPNGReadsBackAsTheUsualPNGDoes) {
    // A small regular pattern, which compresses well, and noise, which hardly does (its stream grows well past
    // the room first given to it).
    BitmapContext pattern({37, 23}), noise({251, 67});
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            pattern.setFillColor(Color::rgb((x * 7 % 37) / 36.0, (y * 5 % 23) / 22.0, ((x + y) % 11) / 10.0));
            pattern.fillRect({double(x), double(y), 1, 1});
        }
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) & 0xff) / 255.0;
    };
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 251; ++x) {
            noise.setFillColor(Color::rgb(next(), next(), next()));
            noise.fillRect({double(x), double(y), 1, 1});
        }
    for (const ImagePtr& tile : {pattern.makeImage(), noise.makeImage()})
        for (bool translucent : {false, true}) {
            BitmapContext c({701, 419});
            c.drawTiledImage(*tile, {0, 0, 701, 410});
            c.setFillColor(Color::rgb(0.1, 0.7, 0.3, translucent ? 0.4 : 1));
            c.fillRect({0, 410, 701, 9});
            expectReadsBackAsTheUsualPNG(*c.makeImage(), translucent);
        }
}

// An opaque image is written as an RGB PNG (no alpha channel); read back, it is an opaque ARGB32 image with
// the same pixels, which draws like any other.
TEST(Image, OpaquePNGReadsBackAsOpaqueARGB) {
    BitmapContext c({3, 2});
    const Color colors[] = {Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1),
                            Color::rgb(1, 1, 1), Color::rgb(0, 0, 0), Color::rgb(0.2, 0.4, 0.6)};
    for (int i = 0; i < 6; ++i) {
        c.setFillColor(colors[i]);
        c.fillRect({double(i % 3), double(i / 3), 1, 1});
    }
    ImagePtr image = c.makeImage();
    ImagePtr back = Image::decode(image->pngData());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasAlpha());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(back->pixel(x, y), image->pixel(x, y)) << x << "," << y;
            EXPECT_EQ(back->pixel(x, y).alpha(), 1);
        }

    BitmapContext copy({3, 2});
    copy.drawImage(*back, {0, 0, 3, 2});
    EXPECT_EQ(copy.makeImage()->pixel(2, 1), image->pixel(2, 1));
}

TEST(Image, JPEGRoundTripAndExifOrientation) {
    ImagePtr image = Image::filled(16, 8, Color::rgb(0, 0.5, 1));
    std::vector<std::uint8_t> jpeg = image->jpegData(0.95);
    ImagePtr back = Image::decode(jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->orientation(), ImageOrientation::Up);
    Color::RGBA c = back->pixel(4, 4).rgba();
    EXPECT_NEAR(c.green, 0.5, 0.03);
    EXPECT_NEAR(c.blue, 1, 0.03);
    EXPECT_FALSE(back->hasAlpha());

    ImagePtr rotated = Image::decode(withExifOrientation(jpeg, 6));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->orientation(), ImageOrientation::Right);
    EXPECT_EQ(rotated->size(), Size(8, 16)) << "a quarter turn swaps the shown size";
}

TEST(Image, DamagedOrUnknownDataGivesNoImage) {
    std::vector<std::uint8_t> png = sample()->pngData();
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::decode(png));
    std::vector<std::uint8_t> jpeg = Image::filled(8, 8, Color::white())->jpegData();
    jpeg.resize(20);
    EXPECT_FALSE(Image::decode(jpeg));
    EXPECT_FALSE(Image::decode(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}));
    EXPECT_FALSE(Image::decode(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(Image::fromFile("/nonexistent/file.png"));
}
