/*
 * Holds decoded images in a map bounded by pixel bytes, over a disk folder with one file per key.
 * A lookup tries memory first, then decodes the file and puts the result in memory. The map, the
 * use list and the cost total change together under one mutex. File access, decoding and PNG
 * encoding run outside that lock, so slow work does not hold up memory hits.
 */
#include "Platform/Net/ImageCache.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"

#include <filesystem>
#include <list>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace net {

namespace {

// Four bytes a pixel, whatever the encoded size: 1000 by 500 pixels cost 2,000,000 bytes. Both
// sides are widened first so that the product is computed in size_t.
std::size_t costOf(const gfx::Image& image) {
    return static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 4;
}

} // namespace

struct ImageCache::Impl {
    struct Entry {
        std::shared_ptr<gfx::Image> image;
        std::size_t cost = 0;
        // The key's node in `uses`. List iterators survive splicing and the removal of other
        // nodes, so it stays valid until this entry is forgotten.
        std::list<std::string>::iterator use;
    };

    std::string diskPath;
    std::size_t limit;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Entry> memory;
    std::list<std::string> uses; // least recently used first
    std::size_t cost = 0;

    // Call with the mutex held and a valid iterator. The map entry goes last because it holds the
    // cost and the list position that the earlier steps read.
    void forget(std::unordered_map<std::string, Entry>::iterator found) {
        cost -= found->second.cost;
        uses.erase(found->second.use);
        memory.erase(found);
    }

    // Call with the mutex held. The key's old entry goes first, even when the new image turns out
    // too large to keep, so memory never serves a replaced image.
    void remember(const std::string& key, std::shared_ptr<gfx::Image> image) {
        if (auto found = memory.find(key); found != memory.end())
            forget(found);
        std::size_t imageCost = costOf(*image);
        // An image larger than the whole cache is only kept on disk.
        if (imageCost > limit)
            return;
        // Evicts from the least recently used end until the image fits: with a 64 MiB limit and 60
        // MiB held, an 8 MiB image needs the total brought down to 56 MiB or less.
        while (cost + imageCost > limit && !uses.empty())
            forget(memory.find(uses.front()));
        uses.push_back(key);
        memory.emplace(key, Entry{std::move(image), imageCost, std::prev(uses.end())});
        cost += imageCost;
    }
};

ImageCache::ImageCache(std::string diskPath, std::size_t memoryLimitBytes) : impl_(std::make_unique<Impl>()) {
    impl_->diskPath = std::move(diskPath);
    impl_->limit = memoryLimitBytes;
}

ImageCache::~ImageCache() = default;

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

std::string ImageCache::diskPath() const {
    if (!impl_->diskPath.empty())
        return impl_->diskPath;
    return (fs::path(fnd::cachesDirectory()) / "ImageCache").string();
}

std::string ImageCache::diskPathForKey(std::string_view key) const {
    // Addresses make poor file names; their digest names the file.
    return (fs::path(diskPath()) / crypto::md5Hex(key)).string();
}

bool ImageCache::hasImageInMemory(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->memory.count(std::string(key)) != 0;
}

// Only the presence of a file is checked, not its content, so imageForKey can still return null
// after this returned true. A file system error counts as absent.
bool ImageCache::hasImage(std::string_view key) const {
    if (hasImageInMemory(key))
        return true;
    std::error_code error;
    return fs::is_regular_file(diskPathForKey(key), error);
}

std::shared_ptr<gfx::Image> ImageCache::imageForKey(std::string_view key) {
    std::string text(key);
    {
        std::lock_guard lock(impl_->mutex);
        if (auto found = impl_->memory.find(text); found != impl_->memory.end()) {
            // Marks the key as most recently used by relinking its node, with no copy and the
            // stored iterator still valid.
            impl_->uses.splice(impl_->uses.end(), impl_->uses, found->second.use);
            return found->second.image;
        }
    }
    auto bytes = fnd::readFile(diskPathForKey(key));
    if (!bytes)
        return nullptr;
    auto image = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!image)
        return nullptr;
    // The lock was free during the decoding, so another thread may have stored the key meanwhile;
    // remember then replaces that entry instead of counting its cost twice.
    std::lock_guard lock(impl_->mutex);
    impl_->remember(text, image);
    return image;
}

void ImageCache::storeImage(const std::shared_ptr<gfx::Image>& image, std::string_view key,
                            const std::optional<std::string>& encoded, bool toDisk) {
    if (!image)
        return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->remember(std::string(key), image);
    }
    if (!toDisk)
        return;
    std::error_code error;
    // A failure here is not handled on the spot; it shows up as the failed write below, which is
    // logged while the memory copy stays.
    fs::create_directories(diskPath(), error);
    std::string bytes;
    if (encoded) {
        bytes = *encoded;
    } else {
        auto png = image->pngData();
        bytes.assign(png.begin(), png.end());
    }
    std::string why;
    if (!fnd::writeFileAtomically(diskPathForKey(key), bytes, &why))
        fnd::log("Image cache cannot write {} : {}", key, why);
}

void ImageCache::removeImage(std::string_view key) {
    {
        std::lock_guard lock(impl_->mutex);
        if (auto found = impl_->memory.find(std::string(key)); found != impl_->memory.end())
            impl_->forget(found);
    }
    std::error_code error;
    fs::remove(diskPathForKey(key), error);
}

void ImageCache::clearMemory() {
    std::lock_guard lock(impl_->mutex);
    impl_->memory.clear();
    impl_->uses.clear();
    impl_->cost = 0;
}

// Removes the folder itself, which the next storeImage to disk creates again. Images in memory
// remain available.
void ImageCache::clearDisk() {
    std::error_code error;
    fs::remove_all(diskPath(), error);
}

std::size_t ImageCache::memoryCost() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cost;
}

} // namespace net
