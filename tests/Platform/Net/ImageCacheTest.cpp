/*
 * Exercises the two layers of an image cache: a memory layer bounded by the bytes its images take,
 * and a disk layer with a file for a key. One test fills memory past its limit to see which image
 * leaves; the other stores encoded bytes, empties memory and reads the image back from its file.
 * Each test works in a folder of its own, emptied before the cache is built on it.
 */
#include "Platform/Net/ImageCache.h"

#include "Platform/Graphics/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Files left by an earlier run could answer a lookup, so the folder is removed first and not
// created again here. SARVIK_TEST_TMP must be set, since its value goes straight into a path.
fs::path folderFor(const char* name) {
    auto folder = fs::path(std::getenv("SARVIK_TEST_TMP")) / "imagecache" / name;
    fs::remove_all(folder);
    return folder;
}

} // namespace

TEST(ImageCache, MemoryKeepsTheRecentlyUsedWithinItsLimit) {
    // Each 16x16 image costs 1024 bytes; three fit.
    net::ImageCache cache(folderFor("memory").string(), 3 * 1024);
    auto image = [] { return gfx::Image::filled(16, 16, gfx::Color::white()); };
    cache.storeImage(image(), "a", std::nullopt, false);
    cache.storeImage(image(), "b", std::nullopt, false);
    cache.storeImage(image(), "c", std::nullopt, false);
    EXPECT_TRUE(cache.imageForKey("a")); // "b" is now the oldest in use
    cache.storeImage(image(), "d", std::nullopt, false);
    EXPECT_TRUE(cache.hasImageInMemory("a"));
    EXPECT_FALSE(cache.hasImageInMemory("b"));
    // "a", "c" and "d" at 1024 bytes each fill the limit of 3072 exactly, so reaching the limit
    // evicts nothing.
    EXPECT_EQ(cache.memoryCost(), 3u * 1024);
    // Larger than the whole cache: not kept in memory at all.
    cache.storeImage(gfx::Image::filled(64, 64, gfx::Color::white()), "huge", std::nullopt, false);
    EXPECT_FALSE(cache.hasImageInMemory("huge"));
    EXPECT_TRUE(cache.hasImageInMemory("d"));
}

TEST(ImageCache, DiskKeepsTheEncodedBytesAndSurvivesTheMemory) {
    auto folder = folderFor("disk");
    net::ImageCache cache(folder.string());
    auto jpeg = gfx::Image::filled(10, 5, gfx::Color::rgb(0, 1, 0))->jpegData();
    std::string bytes(jpeg.begin(), jpeg.end());
    const std::string key = "http://host/a b/picture.jpg?x=1";
    cache.storeImage(gfx::Image::decode(jpeg), key, bytes);
    std::ifstream file(cache.diskPathForKey(key), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), bytes);
    // The key holds slashes, a space and a query, yet its file lies directly in the folder:
    // slashes make no subfolders.
    EXPECT_TRUE(fs::path(cache.diskPathForKey(key)).parent_path() == folder);

    cache.clearMemory();
    EXPECT_TRUE(cache.hasImage(key));
    auto image = cache.imageForKey(key);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 10);
    // The lookup after clearMemory() could only be answered from disk, and it put the image back
    // in memory.
    EXPECT_TRUE(cache.hasImageInMemory(key));

    // A damaged file reads as no image; removal clears both places.
    std::ofstream(cache.diskPathForKey("broken"), std::ios::binary) << "\x89PNG garbage";
    EXPECT_FALSE(cache.imageForKey("broken"));
    cache.removeImage(key);
    EXPECT_FALSE(cache.hasImage(key));
}
