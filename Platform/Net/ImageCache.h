// Images kept by key (their address): a memory cache bounded by pixel bytes over a folder on disk.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gfx {
class Image;
}

namespace net {

// Thread-safe: downloads store from the main thread while purges run on other queues.
class ImageCache {
public:
    // diskPath empty: "ImageCache" in the application's Caches root, read at each use.
    explicit ImageCache(std::string diskPath = {}, std::size_t memoryLimitBytes = 64u << 20);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The cache the image loader and the application share.
    static ImageCache& shared();

    std::string diskPath() const;
    // The file that holds the key's image on disk (it may not exist).
    std::string diskPathForKey(std::string_view key) const;

    // In memory or on disk.
    bool hasImage(std::string_view key) const;
    bool hasImageInMemory(std::string_view key) const;
    // From memory, else read from disk into memory; null when neither holds a readable image.
    std::shared_ptr<gfx::Image> imageForKey(std::string_view key);

    // Stores in memory and, when asked, on disk: the encoded bytes as they are when given (PNG or JPEG),
    // else the image as PNG.
    void storeImage(const std::shared_ptr<gfx::Image>& image, std::string_view key,
                    const std::optional<std::string>& encoded = std::nullopt, bool toDisk = true);
    // Forgets the key's image in memory and on disk.
    void removeImage(std::string_view key);
    void clearMemory();
    void clearDisk();

    std::size_t memoryCost() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace net
