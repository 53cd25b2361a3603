#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVEventPictureView.h"

#include "Base/Network/HVFileLoader.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

#include <cstdint>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

std::mutex loaderMutex;
HVImageLoader& installed() {
    static HVImageLoader loader;
    return loader;
}

// The shipped copy of an event file: the address's last path component in the event's folder.
void loadShipped(const std::string& url, std::function<void(gfx::ImagePtr)> done) {
    auto eventId = HVScreenServices::shared()->eventId();
    gfx::ImagePtr image;
    std::size_t slash = url.find_last_of('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (eventId && !name.empty()) {
        if (auto folder = fnd::Bundle::main()->bundleForFolder(fmt::format("Event{}", *eventId)))
            if (auto path = folder->pathForResource(name, ""))
                image = gfx::Image::fromFile(*path);
    }
    done(image);
}

// The latest load each view waits for (main thread only); an earlier one that ends later is dropped.
std::map<const void*, std::uint64_t>& loadsByView() {
    static std::map<const void*, std::uint64_t> loads;
    return loads;
}

// Loads the address for the view (image view or button) and hands the image to `apply` unless a later load
// for the same view came meanwhile.
void loadForView(const void* key, const std::string& url, std::function<void(gfx::ImagePtr)> apply) {
    HVImageLoader loader;
    {
        std::lock_guard lock(loaderMutex);
        loader = installed();
    }
    static std::uint64_t lastLoad = 0;
    const std::uint64_t load = ++lastLoad;
    loadsByView()[key] = load;
    auto done = [key, load, apply = std::move(apply)](gfx::ImagePtr image) {
        auto& loads = loadsByView();
        auto latest = loads.find(key);
        if (latest == loads.end() || latest->second != load)
            return;
        loads.erase(latest);
        apply(std::move(image));
    };
    if (url.empty()) {
        done(nullptr);
        return;
    }
    if (loader)
        loader(url, std::move(done));
    else
        loadShipped(url, std::move(done));
}

// Shows a loaded image on the view while it exists (a failed load leaves what it shows), then reports it.
template <class Target>
std::function<void(gfx::ImagePtr)> showOn(const std::shared_ptr<Target>& view,
                                          std::function<void(gfx::ImagePtr)> completed) {
    std::weak_ptr<Target> weak = view;
    return [weak, completed = std::move(completed)](gfx::ImagePtr image) {
        auto target = weak.lock();
        if (target && image)
            target->setImage(image);
        if (completed)
            completed(image);
    };
}

// A picture of the event's shipped files this large (in bytes of pixels) is screen-sized (a splash, a
// background): it is kept while shown, not in the image cache. The splash's picture was otherwise held to
// the end of a start, and the menu's drawing took as much fresh memory again.
constexpr std::size_t SmallestShownOnly = std::size_t(1) << 20;

// The screen-sized pictures by address, while some view shows them (main thread only).
std::unordered_map<std::string, std::weak_ptr<gfx::Image>>& shownPictures() {
    static std::unordered_map<std::string, std::weak_ptr<gfx::Image>> shown;
    return shown;
}

gfx::ImagePtr shownPicture(const std::string& url) {
    auto& shown = shownPictures();
    auto found = shown.find(url);
    if (found == shown.end())
        return nullptr;
    if (auto picture = found->second.lock())
        return picture;
    shown.erase(found);
    return nullptr;
}

std::optional<std::string> shippedFileOf(const std::string& url) {
    return HVFileLoader(HVRequestEnvironment::current().runningEventId()).shippedFileOfURL(url);
}

bool isScreenSized(const gfx::Image& image) {
    return std::size_t(image.pixelWidth()) * std::size_t(image.pixelHeight()) * 4 >= SmallestShownOnly;
}

// The shipped file of the address decoded: a screen-sized picture is kept while shown, a smaller one goes
// into the image cache (as HVFileLoader::cacheFileFromResourcesWithURL puts it). Null when it is no picture.
gfx::ImagePtr readShippedPicture(const std::string& file, const std::string& url) {
    auto bytes = fnd::readFile(file);
    if (!bytes)
        return nullptr;
    auto image = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!image)
        return nullptr;
    if (isScreenSized(*image))
        shownPictures()[url] = image;
    else
        net::ImageCache::shared().storeImage(image, url, std::nullopt, false);
    return image;
}

// The shipped copy of the address when it is a screen-sized picture; a smaller one goes into the image cache
// and null is returned, as for no picture.
gfx::ImagePtr takeShippedPicture(const std::string& url) {
    auto file = shippedFileOf(url);
    if (!file)
        return nullptr;
    auto image = readShippedPicture(*file, url);
    return image && isScreenSized(*image) ? image : nullptr;
}

// Whether images load as the running application loads them (the event's loader is installed).
bool eventLoaderInstalled() {
    using Loader = void (*)(const std::string&, std::function<void(gfx::ImagePtr)>);
    std::lock_guard lock(loaderMutex);
    const Loader* loader = installed().target<Loader>();
    return loader && *loader == &hv_loadEventImage;
}

} // namespace

void hv_loadEventImage(const std::string& url, std::function<void(gfx::ImagePtr)> done) {
    auto& loader = net::ImageLoader::shared();
    if (!loader.isCached(url)) {
        gfx::ImagePtr picture = shownPicture(url);
        if (!picture)
            picture = takeShippedPicture(url);
        if (picture) {
            // Handed over as the cache's images are: on the next turn of the loop.
            fnd::RunLoop::main().post([picture, done = std::move(done)] { done(picture); });
            return;
        }
    }
    loader.loadImage(url, {},
                     [done = std::move(done)](std::shared_ptr<gfx::Image> image,
                                              const std::optional<net::Error>&) { done(std::move(image)); });
}

void hv_loadImage(const std::string& url, std::function<void(gfx::ImagePtr)> done) {
    HVImageLoader loader;
    {
        std::lock_guard lock(loaderMutex);
        loader = installed();
    }
    if (url.empty())
        done(nullptr);
    else if (loader)
        loader(url, std::move(done));
    else
        loadShipped(url, std::move(done));
}

void setImageLoader(HVImageLoader loader) {
    std::lock_guard lock(loaderMutex);
    installed() = std::move(loader);
}

void hv_setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                        gfx::ImagePtr placeholder, std::function<void(gfx::ImagePtr)> completed) {
    if (!view)
        return;
    view->setImage(placeholder);
    loadForView(view.get(), url, showOn(view, std::move(completed)));
}

void hv_setImageWithURL(const std::shared_ptr<ui::Button>& button, const std::string& url,
                        std::function<void(gfx::ImagePtr)> completed) {
    if (!button)
        return;
    loadForView(button.get(), url, showOn(button, std::move(completed)));
}

void HVEventPictureView::setImageURL(const std::string& url) {
    pendingURL_.clear();
    pendingFile_.clear();
    picture_.reset();
    std::optional<std::string> file;
    if (!url.empty() && eventLoaderInstalled() && !net::ImageLoader::shared().isCached(url) &&
        !shownPicture(url))
        file = shippedFileOf(url);
    if (!file) {
        hv_setImageWithURL(fnd::sharedSelf(this), url);
        return;
    }
    // As hv_setImageWithURL: the (empty) placeholder at once, and an earlier load still running is dropped.
    loadsByView().erase(this);
    setImage(nullptr);
    pendingURL_ = url;
    pendingFile_ = std::move(*file);
    setNeedsDisplay();
}

void HVEventPictureView::drawRect(gfx::Context& context, const ui::Rect& rect) {
    if (!pendingURL_.empty()) {
        std::string url = std::exchange(pendingURL_, {}), file = std::exchange(pendingFile_, {});
        if (!image()) {
            picture_ = shownPicture(url);
            if (!picture_)
                picture_ = readShippedPicture(file, url);
            if (!picture_)
                hv_setImageWithURL(fnd::sharedSelf(this), url);
        }
    }
    if (picture_ && !image()) {
        context.drawImage(*picture_, ui::contentRect(contentMode(), picture_->size(), bounds()));
        return;
    }
    picture_.reset();
    ui::ImageView::drawRect(context, rect);
}
