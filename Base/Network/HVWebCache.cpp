/*
 * Loads remote images into image views and buttons, with at most one recorded load per view. Both
 * entry points show the placeholder, then hand load() a setter for their kind of view. load()
 * cancels the view's earlier load, seeds the cache with the shipped copy and asks the shared
 * loader. The callback drops its own record, then, if the view still lives, sets the image and
 * reports last. Calls and callbacks share the record map, which has no lock.
 */
#include "Base/Network/HVWebCache.h"

#include "Base/Network/HVFileLoader.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

#include <map>

namespace {

// The load each view waits for; a newer call on the view cancels the older one.
std::map<const ui::View*, net::ImageLoader::Token>& loadsByView() {
    static std::map<const ui::View*, net::ImageLoader::Token> loads;
    return loads;
}

// Puts the shipped copy of the running event's file into the cache unless the cache already has the image.
void seed(const std::string& url) {
    if (net::ImageLoader::shared().isCached(url))
        return;
    HVFileLoader loader(HVRequestEnvironment::current().runningEventId());
    loader.cacheFileFromResourcesWithURL(url);
}

void load(ui::View& view, const std::string& url, net::ImageLoader::Progress progress,
          std::function<void(std::shared_ptr<gfx::Image>)> show, HVWebImageCompletion completed) {
    auto& loads = loadsByView();
    auto& loader = net::ImageLoader::shared();
    // Done before the address is checked, so an empty address also stops the view's earlier load.
    if (auto previous = loads.find(&view); previous != loads.end()) {
        loader.cancel(previous->second);
        loads.erase(previous);
    }
    if (url.empty()) {
        if (completed)
            completed(nullptr, net::Error{net::ErrorBadURL, "no address"}, url);
        return;
    }
    seed(url);
    std::weak_ptr<ui::View> weakView = view.shared_from_this();
    const ui::View* key = &view;
    // The callback is built before loadImage returns its token, so both share a box that is filled
    // afterwards.
    auto token = std::make_shared<net::ImageLoader::Token>(0);
    *token = loader.loadImage(
        url, std::move(progress),
        [weakView, key, token, url, show = std::move(show), completed = std::move(completed)](
            std::shared_ptr<gfx::Image> image, const std::optional<net::Error>& error) {
            auto& loads = loadsByView();
            // The record may by now belong to a newer load under the same key; comparing tokens
            // keeps that one.
            if (auto found = loads.find(key); found != loads.end() && found->second == *token)
                loads.erase(found);
            if (!weakView.lock())
                return;
            if (image)
                show(image);
            if (completed)
                completed(image, error, url);
        });
    loads[key] = *token;
}

} // namespace

void hv_setImageWithURL(ui::ImageView& view, const std::string& url, std::shared_ptr<gfx::Image> placeholder,
                        unsigned /*options*/, net::ImageLoader::Progress progress,
                        HVWebImageCompletion completed) {
    view.setImage(std::move(placeholder));
    // The raw pointer is used only after load() has found the view alive.
    auto* target = &view;
    load(
        view, url, std::move(progress),
        [target](std::shared_ptr<gfx::Image> image) { target->setImage(image); }, std::move(completed));
}

void hv_setImageWithURL(ui::Button& button, const std::string& url, std::uint32_t state,
                        std::shared_ptr<gfx::Image> placeholder, unsigned /*options*/,
                        HVWebImageCompletion completed) {
    // Loads are recorded per button, not per state: a call for a second state cancels a first
    // still loading.
    button.setImage(std::move(placeholder), state);
    auto* target = &button;
    load(
        button, url, {},
        [target, state](std::shared_ptr<gfx::Image> image) { target->setImage(image, state); },
        std::move(completed));
}
