/*
 * Joins requests for the same address into one download and shares its outcome among the waiters.
 * loadImage answers cached images from a posted block and otherwise adds a waiter to the address's
 * entry, starting a transfer if there was none. The transfer's callbacks gather status and bytes
 * in that entry until finish decodes, caches and hands out the image. Callbacks hold the shared
 * state weakly and look entries up by address, so they do nothing once the loader or the entry is
 * gone.
 */
#include "Platform/Net/ImageLoader.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageCache.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace net {

struct ImageLoader::Impl : std::enable_shared_from_this<Impl> {
    struct Waiter {
        Token token;
        Progress progress;
        Completion completion;
    };
    struct Download {
        std::shared_ptr<Transfer> transfer;
        std::string data;
        std::int64_t status = 0;
        // Stays -1 until the headers arrive, and after that if they announce no length.
        std::int64_t expected = -1;
        // An entry gets its first waiter as it is created and is erased with its last, so between
        // calls this is not empty.
        std::vector<Waiter> waiters;
    };

    explicit Impl(ImageCache& imageCache) : cache(imageCache) {}

    // Held by reference: the cache must outlive the loader.
    ImageCache& cache;
    Token nextToken = 1;
    std::unordered_map<std::string, Download> downloads;
    // Callers of cached images, answered on the next turn of the loop.
    std::unordered_map<Token, Completion> cachedWaiters;

    // The entry for `url` must already be in `downloads`, because the callbacks find their state
    // there and ignore an address they cannot find.
    void start(const std::string& url) {
        Request request;
        request.url = url;
        // Raises the default limit for answers, 8 MiB, to the 32 MiB allowed for images.
        request.maximumBodySize = kMaximumImageSize;
        TransferCallbacks callbacks;
        std::weak_ptr<Impl> weak = weak_from_this();
        callbacks.response = [weak, url](const Response& response) {
            if (auto self = weak.lock())
                if (auto found = self->downloads.find(url); found != self->downloads.end()) {
                    found->second.status = response.statusCode;
                    found->second.expected = response.expectedContentLength;
                }
        };
        callbacks.data = [weak, url](std::string_view chunk) {
            auto self = weak.lock();
            if (!self)
                return;
            auto found = self->downloads.find(url);
            if (found == self->downloads.end())
                return;
            auto& download = found->second;
            download.data.append(chunk);
            auto received = static_cast<std::int64_t>(download.data.size());
            auto waiters = download.waiters; // a callback may cancel
            for (const auto& waiter : waiters)
                if (waiter.progress)
                    waiter.progress(received, download.expected);
        };
        callbacks.completion = [weak, url](const std::optional<Error>& error) {
            if (auto self = weak.lock())
                self->finish(url, error);
        };
        auto transfer = Transfer::start(std::move(request), std::move(callbacks));
        // A transfer that failed at once has already finished its entry.
        if (auto found = downloads.find(url); found != downloads.end())
            found->second.transfer = std::move(transfer);
    }

    void finish(const std::string& url, std::optional<Error> error) {
        auto found = downloads.find(url);
        if (found == downloads.end())
            return;
        // The entry leaves the map before any completion runs, so a completion that asks for the
        // same address after a failure starts a new download instead of joining the finished one.
        Download download = std::move(found->second);
        downloads.erase(found);
        std::shared_ptr<gfx::Image> image;
        // A transfer can succeed while the server refuses: a 404 ends here as
        // ErrorBadServerResponse and its body is never decoded.
        if (!error && (download.status < 200 || download.status >= 300))
            error = Error{ErrorBadServerResponse, "HTTP status " + std::to_string(download.status)};
        if (!error) {
            image = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(download.data.data()),
                                       download.data.size());
            // Stored before the waiters are called, so they can already find it in the cache.
            // Passing the received bytes keeps the disk copy in its original encoding.
            if (image)
                cache.storeImage(image, url, download.data);
            else
                error = Error{ErrorCannotDecodeContentData, "not an image: " + url};
        }
        for (auto& waiter : download.waiters)
            if (waiter.completion)
                waiter.completion(image, error);
    }
};

ImageLoader::ImageLoader(ImageCache& cache) : impl_(std::make_shared<Impl>(cache)) {}

// Transfers keep themselves alive, so dropping the pointers would not stop them; they have to be
// cancelled. Callers still waiting hear nothing.
ImageLoader::~ImageLoader() {
    for (auto& [url, download] : impl_->downloads)
        if (download.transfer)
            download.transfer->cancel();
}

ImageLoader& ImageLoader::shared() {
    // The shared cache is constructed before the loader that refers to it, and so is destroyed
    // after it.
    static ImageLoader loader(ImageCache::shared());
    return loader;
}

ImageCache& ImageLoader::cache() const {
    return impl_->cache;
}

bool ImageLoader::isCached(const std::string& url) const {
    return impl_->cache.hasImage(url);
}

ImageLoader::Token ImageLoader::loadImage(const std::string& url, Progress progress, Completion completion) {
    // Tokens count up from 1, so 0 is never handed out at the start and a caller can tell requests
    // for one address apart.
    Token token = impl_->nextToken++;
    if (impl_->cache.hasImage(url)) {
        // The completion waits in the map rather than in the posted block, so that cancel can
        // remove it before the block runs.
        impl_->cachedWaiters.emplace(token, std::move(completion));
        std::weak_ptr<Impl> weak = impl_;
        fnd::RunLoop::main().post([weak, token, url] {
            auto self = weak.lock();
            if (!self)
                return;
            auto found = self->cachedWaiters.find(token);
            if (found == self->cachedWaiters.end())
                return;
            // Taken out of the map before it is called, so the completion may itself load or
            // cancel without disturbing this lookup.
            Completion done = std::move(found->second);
            self->cachedWaiters.erase(found);
            if (auto image = self->cache.imageForKey(url)) {
                if (done)
                    done(image, std::nullopt);
                return;
            }
            // The disk copy went away or is damaged: fetch it again.
            bool running = self->downloads.count(url) != 0;
            // Keeps the token the caller already has, so cancel still finds the request now that
            // it waits for a download.
            self->downloads[url].waiters.push_back({token, {}, std::move(done)});
            if (!running)
                self->start(url);
        });
        return token;
    }
    // Must be read before operator[] creates the entry, or every address would seem to be running.
    // For two callers of one new address, the first finds no entry and starts the transfer; the
    // second only joins the waiters.
    bool running = impl_->downloads.count(url) != 0;
    impl_->downloads[url].waiters.push_back({token, std::move(progress), std::move(completion)});
    if (!running)
        impl_->start(url);
    return token;
}

// A token waits either for a cached image or in one download, so the search ends at the first
// match. A token already answered or unknown changes nothing.
void ImageLoader::cancel(Token token) {
    if (impl_->cachedWaiters.erase(token))
        return;
    for (auto it = impl_->downloads.begin(); it != impl_->downloads.end(); ++it) {
        auto& waiters = it->second.waiters;
        auto found =
            std::find_if(waiters.begin(), waiters.end(), [&](const auto& w) { return w.token == token; });
        if (found == waiters.end())
            continue;
        waiters.erase(found);
        if (waiters.empty()) {
            if (it->second.transfer)
                it->second.transfer->cancel();
            // Erasing invalidates `it` and `waiters`, so the function must return without touching
            // them again.
            impl_->downloads.erase(it);
        }
        return;
    }
}

// Counts addresses, not callers: three callers waiting for one image make 1, and cached images
// still to be delivered are not included.
std::size_t ImageLoader::runningDownloads() const {
    return impl_->downloads.size();
}

} // namespace net
