// Images of the event by address for image views and buttons: the placeholder at once, the image when it is
// there. Until the remote image loader is installed, an address is looked up among the running event's files
// shipped in the application ("Event<id>/<file name>").
#pragma once

#include "Platform/Graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ImageView;
class Button;
} // namespace ui

// Loads the image of an address and calls back on the main thread (null when it cannot be had).
using HVImageLoader = std::function<void(const std::string& url, std::function<void(gfx::ImagePtr)> done)>;
void setImageLoader(HVImageLoader loader);
// The running application's loader: through the shared image cache, so that each image is decoded once,
// with the copy of a file the running event ships put into the cache first.
void hv_loadEventImage(const std::string& url, std::function<void(gfx::ImagePtr)> done);

// The image of an address through the installed loader (the shipped copy until one is installed), on the
// main thread; null when it cannot be had.
void hv_loadImage(const std::string& url, std::function<void(gfx::ImagePtr)> done);

// Shows the placeholder, then the loaded image, and calls completion with it (also when it failed: null).
// A later call on the same view replaces an earlier one still loading, which then reports nothing.
void hv_setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                        gfx::ImagePtr placeholder = nullptr,
                        std::function<void(gfx::ImagePtr)> completed = {});
// The same for the normal state's image of a button; an address that cannot be loaded leaves the image it
// has. A later call on the same button replaces an earlier one still loading.
void hv_setImageWithURL(const std::shared_ptr<ui::Button>& button, const std::string& url,
                        std::function<void(gfx::ImagePtr)> completed = {});
