/*
 * Writes small clips of a red left half and a blue right half, opens them as video assets, and
 * checks size, rotation, duration and pictures. Where the two colours end up tells which way a
 * picture was turned. Frames are read both at a given time and one after another until none is
 * left. A second test covers the conversion between paths and addresses, and which addresses count
 * as playable.
 */
#include "Platform/Device/VideoAsset.h"
#include "Platform/Graphics/Image.h"
#include "tests/Platform/Device/VideoClips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Returns an emptied folder, so files left by an earlier run cannot affect the result. Each test
// passes its own name, as a shared one would delete the other's clips.
std::filesystem::path videoTempFolder(const std::string& name) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto folder = std::filesystem::path(tmp ? tmp : "/tmp") / ("video-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The limits are loose because the encoder is lossy: the red written is 220 of 255, about 0.86,
// with blue at 20, about 0.08.
bool reddish(const gfx::Color& color) {
    auto c = color.rgba();
    return c.red > 0.6 && c.blue < 0.4;
}

bool bluish(const gfx::Color& color) {
    auto c = color.rgba();
    return c.blue > 0.6 && c.red < 0.4;
}

} // namespace

TEST(VideoAssetTest, TheFirstFrameIsUprightWithTheTracksQuarterTurn) {
    auto folder = videoTempFolder("frames");
    videoclips::Clip flat;
    videoclips::Clip turned;
    turned.rotation = 90;
    ASSERT_TRUE(videoclips::writeClip((folder / "flat.mov").string(), flat));
    ASSERT_TRUE(videoclips::writeClip((folder / "turned.mov").string(), turned));

    std::string error;
    auto asset = device::VideoAsset::open(device::VideoAsset::addressForPath((folder / "flat.mov").string()), &error);
    ASSERT_TRUE(asset) << error;
    EXPECT_EQ(asset->rotation(), 0);
    // Five frames at ten a second make 0.5 seconds; the slack is just over one frame.
    EXPECT_NEAR(asset->duration(), 0.5, 0.11);
    auto first = asset->imageAtTime(0, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->pixelWidth(), 64);
    EXPECT_EQ(first->pixelHeight(), 48);
    // The colours meet at x = 32, so 8 and 56 lie well inside each half, away from pixels blended
    // at the seam.
    EXPECT_TRUE(reddish(first->pixel(8, 24)));
    EXPECT_TRUE(bluish(first->pixel(56, 24)));

    asset = device::VideoAsset::open((folder / "turned.mov").string(), &error);
    ASSERT_TRUE(asset) << error;
    EXPECT_EQ(asset->rotation(), 90);
    EXPECT_EQ(asset->width(), 48);
    EXPECT_EQ(asset->height(), 64);
    first = asset->imageAtTime(0, &error);
    ASSERT_TRUE(first) << error;
    // A quarter turn clockwise: the left half comes on top.
    EXPECT_EQ(first->pixelWidth(), 48);
    EXPECT_EQ(first->pixelHeight(), 64);
    EXPECT_TRUE(reddish(first->pixel(24, 8)));
    EXPECT_TRUE(bluish(first->pixel(24, 56)));
    EXPECT_DOUBLE_EQ(first->pixel(24, 8).alpha(), 1.0);

    // The half turn and the quarter turn the other way: where the red left half ends up.
    struct Turn {
        int rotation;
        int width, height;
        int redX, redY, blueX, blueY;
    };
    // A half turn keeps 64 by 48 and moves red to the right, from x = 8 to 56. At 270 degrees the
    // sides swap to 48 by 64 and the left half lands at the bottom, so red is at y = 56.
    for (auto turn : {Turn{180, 64, 48, 56, 24, 8, 24}, Turn{270, 48, 64, 24, 56, 24, 8}}) {
        SCOPED_TRACE(turn.rotation);
        videoclips::Clip clip;
        clip.rotation = turn.rotation;
        auto path = (folder / ("turned" + std::to_string(turn.rotation) + ".mov")).string();
        ASSERT_TRUE(videoclips::writeClip(path, clip));
        auto other = device::VideoAsset::open(path, &error);
        ASSERT_TRUE(other) << error;
        EXPECT_EQ(other->rotation(), turn.rotation);
        auto picture = other->imageAtTime(0, &error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->pixelWidth(), turn.width);
        EXPECT_EQ(picture->pixelHeight(), turn.height);
        EXPECT_TRUE(reddish(picture->pixel(turn.redX, turn.redY)));
        EXPECT_TRUE(bluish(picture->pixel(turn.blueX, turn.blueY)));
    }

    // Its pictures in order, then the end.
    int count = 0;
    // Starts below zero so that a first picture at time 0 passes the strict comparison.
    double time = -1, last = -1;
    // Opened afresh, so the count does not depend on pictures already read from the earlier asset.
    asset = device::VideoAsset::open((folder / "turned.mov").string(), &error);
    while (asset->nextImage(&time)) {
        EXPECT_GT(time, last);
        last = time;
        ++count;
    }
    EXPECT_EQ(count, 5);
}

TEST(VideoAssetTest, MissingDamagedAndForeignAddressesAreNotPlayable) {
    auto folder = videoTempFolder("playable");
    // The space in the name is deliberate: the address must not contain it, yet must convert back
    // to the same path.
    ASSERT_TRUE(videoclips::writeClip((folder / "clip one.mov").string(), {}));
    std::ofstream(folder / "damaged.mov") << "not a video at all";
    std::string address = device::VideoAsset::addressForPath((folder / "clip one.mov").string());
    EXPECT_EQ(address.find(' '), std::string::npos);
    EXPECT_EQ(address.rfind("file:///", 0), 0u);
    EXPECT_EQ(device::VideoAsset::pathForAddress(address), (folder / "clip one.mov").string());
    EXPECT_TRUE(device::VideoAsset::isPlayable(address));
    EXPECT_FALSE(device::VideoAsset::isPlayable(device::VideoAsset::addressForPath((folder / "gone.mov").string())));
    EXPECT_FALSE(device::VideoAsset::isPlayable((folder / "damaged.mov").string()));
    EXPECT_FALSE(device::VideoAsset::isPlayable("assets-library://asset/asset.MOV?id=1"));
    // After two slashes, "relative" stands in the place of a host, so the address does not name a
    // file by absolute path.
    EXPECT_FALSE(device::VideoAsset::isPlayable("file://relative/path.mov"));
}
