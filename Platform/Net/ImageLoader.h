// Fetches images by address through the image cache: one download per address however many wait for it.
#pragma once

#include "Platform/Net/HTTP.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gfx {
class Image;
}

namespace net {

class ImageCache;

// Used on the main thread; every callback arrives there.
class ImageLoader {
public:
    explicit ImageLoader(ImageCache& cache);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    static ImageLoader& shared();

    ImageCache& cache() const;

    using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;
    // The image, or null with the failure (download failed, error status, or bytes that are no image).
    using Completion =
        std::function<void(std::shared_ptr<gfx::Image> image, const std::optional<Error>& error)>;
    using Token = std::uint64_t;

    bool isCached(const std::string& url) const;
    // The image from the cache when there, else downloaded, cached and handed over. The completion never runs
    // inside this call (a cached image arrives on the next turn of the main loop). Progress reports expected
    // -1 when the server announces no length.
    Token loadImage(const std::string& url, Progress progress, Completion completion);
    // That caller hears nothing more; the download stops when no one else waits for it.
    void cancel(Token token);

    // Downloads running now.
    std::size_t runningDownloads() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace net
