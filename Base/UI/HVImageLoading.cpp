#include "Base/UI/HVImageLoading.h"

#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ImageView.h"

#include <fmt/format.h>
#include <mutex>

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

} // namespace

void setImageLoader(HVImageLoader loader) {
    std::lock_guard lock(loaderMutex);
    installed() = std::move(loader);
}

void hv_setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                        gfx::ImagePtr placeholder, std::function<void(gfx::ImagePtr)> completed) {
    if (!view)
        return;
    view->setImage(placeholder);
    HVImageLoader loader;
    {
        std::lock_guard lock(loaderMutex);
        loader = installed();
    }
    std::weak_ptr<ui::ImageView> weak = view;
    auto done = [weak, completed = std::move(completed)](gfx::ImagePtr image) {
        auto target = weak.lock();
        if (target && image)
            target->setImage(image);
        if (completed)
            completed(image);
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
