#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "tests/Platform/Graphics/BlankPng.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

using namespace gfx;

namespace {

// A grey JPEG of the size, rows of a ramp written a row at a time.
std::vector<std::uint8_t> rampJpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = JSAMPLE(x % 256);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// The JPEG with the size its frame header (SOF0) declares changed, and nothing else.
std::vector<std::uint8_t> withDeclaredSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                           std::uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}

class ImageSizeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fnd::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override { fnd::setLogSink(previous); }

    std::vector<std::string> logLines;
    fnd::LogSink previous;
};

} // namespace

TEST_F(ImageSizeLimitTest, PngsAboveThePixelLimitAreRefusedFromTheirHeader) {
    struct Case {
        std::uint32_t width, height;
    };
    for (const Case c : {Case{16000, 16000}, Case{8000, 8000}, Case{100000, 241}}) {
        const auto png = testpictures::blankPng(c.width, c.height);
        ASSERT_FALSE(png.empty());
        EXPECT_LT(png.size(), 300u * 1024) << c.width;
        logLines.clear();
        EXPECT_FALSE(Image::decode(png)) << c.width << " x " << c.height;
        EXPECT_EQ(logLines, std::vector<std::string>{"A PNG of " + std::to_string(c.width) + " x " +
                                                     std::to_string(c.height) +
                                                     " pixels was refused: more than 24000000 pixels"});
    }
    // Within the limit it decodes as before.
    auto wide = Image::decode(testpictures::blankPng(30000, 10));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->pixelWidth(), 30000);
    EXPECT_EQ(wide->pixelHeight(), 10);
}

// Under the pixel limit but longer a side than a surface can be: decoded at a whole fraction of its size, as
// a large JPEG is, and shown at its size in points.
TEST_F(ImageSizeLimitTest, PngsLongerThanASurfaceAreDecodedSmaller) {
    struct Case {
        std::uint32_t width, height;
        int pixelWidth, pixelHeight;
        double scale;
    };
    for (const Case c : {Case{99000, 241, 24750, 61, 0.25}, Case{32768, 40, 16384, 20, 0.5},
                         Case{12, 40000, 6, 20000, 0.5}, Case{32767, 8, 32767, 8, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto image = Image::decode(testpictures::blankPng(c.width, c.height), 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_DOUBLE_EQ(image->scale(), c.scale);
        EXPECT_NEAR(image->size().width, c.width, 4);
        EXPECT_NEAR(image->size().height, c.height, 4);
    }
}

TEST_F(ImageSizeLimitTest, LargeJpegsAreDecodedSmallerOrRefused) {
    // 30 megapixels: decoded at half size, and shown at its size in points.
    auto photo = Image::decode(rampJpeg(10000, 3000), 2);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 5000);
    EXPECT_EQ(photo->pixelHeight(), 1500);
    EXPECT_DOUBLE_EQ(photo->scale(), 1);
    EXPECT_DOUBLE_EQ(photo->size().width, 5000);

    // 65000 x 65000 declared: too large even at an eighth, refused before any pixel is read.
    logLines.clear();
    EXPECT_FALSE(Image::decode(withDeclaredSize(rampJpeg(16, 16), 65000, 65000)));
    EXPECT_EQ(logLines,
              std::vector<std::string>{
                  "A JPEG of 65000 x 65000 pixels was refused: more than 24000000 pixels at an eighth "
                  "of its size"});

    // Small ones keep their size.
    auto small = Image::decode(rampJpeg(640, 480));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 640);
    EXPECT_DOUBLE_EQ(small->scale(), 1);
}
