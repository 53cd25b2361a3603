/*
 * Queues file addresses and answers each from the event's shipped bundle or, failing that, through
 * the shared image loader. An address enters the pending table, start() takes it out and either
 * completes it on the spot or records it as in progress, and a finished download calls start()
 * again to fill the freed slot. The tables live in a shared Impl that download closures hold
 * weakly, with a pointer back to the loader. Nothing locks them, so the calls that touch them
 * belong on the main thread.
 */
#include "Base/Network/HVFileLoader.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kMaximumDownloads = 5;

// The last component of the address's path, escapes decoded; nothing when it cannot name a file.
std::optional<std::string> fileNameOfURL(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    if (auto scheme = path.find("://"); scheme != std::string::npos) {
        auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    // The split comes before the decoding, so only real slashes separate components; an escaped
    // %2F stays inside the name and is refused below.
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < last.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it stands, and stoi is never
        // given text it would throw on.
        if (last[i] == '%' && i + 2 < last.size() && std::isxdigit(static_cast<unsigned char>(last[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(last[i + 2]))) {
            name += static_cast<char>(std::stoi(last.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += last[i];
        }
    }
    // An escaped separator or a dot folder would reach outside the bundle's top.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    return name;
}

} // namespace

// One address with the callbacks waiting for it. The tables and the closures of its running
// download share it, so it outlives its removal from a table.
struct HVFileLoader::Info {
    struct Callback {
        // Held strongly: delegate and context live at least as long as the callback is registered.
        std::shared_ptr<HVFileLoaderDelegate> delegate;
        std::shared_ptr<void> context;
    };
    std::string url;
    std::vector<Callback> callbacks;
    // Set once loadImage() has returned; an entry that is still pending has none.
    std::optional<net::ImageLoader::Token> token;
};

struct HVFileLoader::Impl {
    // Cleared by the destructor. It is tested before a delegate is called, because closures and a
    // running start() can outlast the loader.
    HVFileLoader* owner = nullptr;
    std::string path;
    std::shared_ptr<fnd::Bundle> bundle;
    // An address is in at most one of pending and inProgress: loadFileAtURL() looks in both before
    // it adds an entry.
    std::unordered_map<std::string, std::shared_ptr<Info>> pending;
    std::deque<std::string> pendingOrder; // may name entries no longer pending
    std::unordered_map<std::string, std::shared_ptr<Info>> inProgress;
    bool starting = false;

    // Follows the deque's order and discards names whose entry was cancelled meanwhile; null means
    // that nothing is waiting.
    std::shared_ptr<Info> takePending() {
        while (!pendingOrder.empty()) {
            std::string key = std::move(pendingOrder.front());
            pendingOrder.pop_front();
            if (auto found = pending.find(key); found != pending.end()) {
                auto info = found->second;
                pending.erase(found);
                return info;
            }
        }
        return nullptr;
    }

    // Ends an entry, with missing bytes meaning failure. The entry leaves its table before anyone
    // is told, so a delegate that asks for the same address again from its callback gets a new
    // entry instead of joining the finished one.
    void complete(const std::shared_ptr<Info>& info, const std::optional<std::string>& bytes) {
        // A newer entry of the same address (queued after a reset) keeps its place.
        if (auto found = inProgress.find(info->url); found != inProgress.end() && found->second == info)
            inProgress.erase(found);
        auto callbacks = info->callbacks;
        for (const auto& callback : callbacks) {
            // Tested on each turn, because the callback before may have destroyed the loader.
            if (!owner)
                return;
            if (!callback.delegate)
                continue;
            if (bytes)
                callback.delegate->didLoadFile(*owner, *bytes, info->url, callback.context);
            else
                callback.delegate->didFailToLoadFileAtURL(*owner, info->url, callback.context);
        }
    }

    void progress(const std::shared_ptr<Info>& info, std::int64_t received, std::int64_t expected) {
        if (expected <= 0)
            return;
        double ratio = static_cast<double>(received) / static_cast<double>(expected);
        // The entry is still in progress here, so a delegate that cancels itself or adds a
        // callback would change the live list during the walk; the copy is not affected.
        auto callbacks = info->callbacks;
        for (const auto& callback : callbacks)
            if (owner && callback.delegate)
                callback.delegate->didLoadRatio(*owner, ratio, info->url, callback.context);
    }
};

HVFileLoader::HVFileLoader(std::optional<std::int64_t> eventId) : impl_(std::make_shared<Impl>()) {
    impl_->owner = this;
    // Without a configuration the path stays empty.
    if (auto config = HVRequestEnvironment::current().config())
        impl_->path = config->cachePathForEventId(eventId);
    // Event 7 looks for the folder "Event7". With no bundle shippedFileOfURL() finds nothing, and
    // files come from the network.
    if (eventId)
        impl_->bundle = fnd::Bundle::main()->bundleForFolder("Event" + std::to_string(*eventId));
}

HVFileLoader::~HVFileLoader() {
    // Cleared before the downloads are cancelled, so a closure that still runs finds no loader to
    // report to.
    impl_->owner = nullptr;
    auto& loader = net::ImageLoader::shared();
    for (auto& [url, info] : impl_->inProgress)
        if (info->token)
            loader.cancel(*info->token);
}

const std::string& HVFileLoader::path() const {
    return impl_->path;
}

void HVFileLoader::loadFileAtURL(const std::string& url, std::shared_ptr<HVFileLoaderDelegate> delegate,
                                 std::shared_ptr<void> context, bool startImmediately) {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the loader's queues are unguarded");
    if (url.empty())
        return;
    std::shared_ptr<Info> info;
    if (auto found = impl_->inProgress.find(url); found != impl_->inProgress.end())
        info = found->second;
    else if (auto queued = impl_->pending.find(url); queued != impl_->pending.end())
        info = queued->second;
    if (info && !delegate)
        return;
    if (!info) {
        info = std::make_shared<Info>();
        info->url = url;
        impl_->pending.emplace(url, info);
        impl_->pendingOrder.push_back(url);
    }
    if (delegate) {
        // The same delegate with another context is a separate callback and is told separately.
        bool known =
            std::any_of(info->callbacks.begin(), info->callbacks.end(), [&](const Info::Callback& c) {
                return c.delegate == delegate && c.context == context;
            });
        if (!known)
            info->callbacks.push_back({std::move(delegate), std::move(context)});
    }
    if (startImmediately)
        start();
}

void HVFileLoader::start() {
    // Shipped copies complete inside this loop; their completion must not start a loop of its own. A
    // delegate may also drop the loader from a callback: the shared state outlives it.
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the loader's queues are unguarded");
    auto impl = impl_;
    // A nested call can return at once: the outer loop asks takePending() again on each turn and
    // so picks up whatever a callback has queued.
    if (impl->starting)
        return;
    impl->starting = true;
    while (impl->owner && impl->inProgress.size() < kMaximumDownloads) {
        auto info = impl->takePending();
        if (!info)
            break;
        std::string shipped;
        if (cacheFileFromResourcesWithURL(info->url, &shipped)) {
            impl->complete(info, shipped);
            continue;
        }
        // Recorded before the download begins, so that the entry counts toward the limit and
        // complete() can find it.
        impl->inProgress[info->url] = info;
        // Weak, so that a running download does not keep the queues alive after the loader; the
        // entry itself is captured strongly, which is how its callbacks are still reached after
        // reset().
        std::weak_ptr<Impl> weak = impl;
        info->token = net::ImageLoader::shared().loadImage(
            info->url,
            [weak, info](std::int64_t received, std::int64_t expected) {
                if (auto self = weak.lock(); self && self->owner)
                    self->progress(info, received, expected);
            },
            [weak, info](std::shared_ptr<gfx::Image> image, const std::optional<net::Error>&) {
                auto self = weak.lock();
                if (!self || !self->owner)
                    return;
                // Stays unset when no image came, which complete() reports as a failure.
                std::optional<std::string> bytes;
                if (image) {
                    auto png = image->pngData();
                    bytes.emplace(png.begin(), png.end());
                }
                // Completing frees the slot that start() then fills. The owner is tested again
                // because a callback may have destroyed the loader.
                self->complete(info, bytes);
                if (self->owner)
                    self->owner->start();
            });
    }
    impl->starting = false;
}

std::size_t HVFileLoader::pendingFilesCount() const {
    return impl_->pending.size() + impl_->inProgress.size();
}

void HVFileLoader::cancelLoadingOfFileAtURL(const std::string& url) {
    // The name stays in pendingOrder until takePending() skips it, which spares a search through
    // the deque.
    impl_->pending.erase(url);
}

void HVFileLoader::cancelLoadingOfFileforDelegate(const HVFileLoaderDelegate* delegate) {
    for (auto* table : {&impl_->pending, &impl_->inProgress}) {
        for (auto it = table->begin(); it != table->end();) {
            auto& callbacks = it->second->callbacks;
            callbacks.erase(
                std::remove_if(callbacks.begin(), callbacks.end(),
                               [&](const Info::Callback& c) { return c.delegate.get() == delegate; }),
                callbacks.end());
            // An entry erased from inProgress no longer counts toward the limit, although its
            // download goes on; the closures keep the entry alive and find an empty callback list.
            if (callbacks.empty())
                it = table->erase(it);
            else
                ++it;
        }
    }
}

void HVFileLoader::reset() {
    impl_->pending.clear();
    impl_->pendingOrder.clear();
    impl_->inProgress.clear();
}

void HVFileLoader::deleteCacheForFileAtURL(const std::string& url) {
    net::ImageCache::shared().removeImage(url);
}

bool HVFileLoader::cacheFileFromResourcesWithURL(const std::string& url, std::string* data) const {
    auto file = shippedFileOfURL(url);
    if (!file)
        return false;
    auto bytes = fnd::readFile(*file);
    if (!bytes)
        return false;
    // A shipped file that is no image is still handed out; it just stays out of the image cache. One
    // already there is not decoded again: a map screen asks for every logo each time it opens.
    net::ImageCache& cache = net::ImageCache::shared();
    if (!cache.hasImageInMemory(url))
        if (auto image =
                gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
            cache.storeImage(image, url, std::nullopt, false);
    // Moved only now, because the decoding above reads from the same buffer.
    if (data)
        *data = std::move(*bytes);
    return true;
}

std::optional<std::string> HVFileLoader::shippedFileOfURL(const std::string& url) const {
    if (!impl_->bundle)
        return std::nullopt;
    auto name = fileNameOfURL(url);
    if (!name)
        return std::nullopt;
    auto dot = name->rfind('.');
    // Only the last dot splits: "logo.big.png" gives "logo.big" and "png". A name that starts with
    // its only dot, such as ".logo", is all stem and has no type.
    std::string stem = dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot);
    std::string type = dot == std::string::npos || dot == 0 ? std::string() : name->substr(dot + 1);
    return impl_->bundle->pathForResource(stem, type);
}
