// Remote images in image views and buttons, with the shipped copy seeded into the image cache first.
#pragma once

#include "Platform/Net/ImageLoader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gfx {
class Image;
}
namespace ui {
class Button;
class ImageView;
} // namespace ui

// Called on the main thread once the view has its image, or with the failure.
using HVWebImageCompletion = std::function<void(
    std::shared_ptr<gfx::Image> image, const std::optional<net::Error>& error, const std::string& url)>;

// Shows the placeholder, then the image at the address. A later call on the same view replaces the earlier
// one, which then reports nothing. Options are the loader's and none changes anything yet.
void hv_setImageWithURL(ui::ImageView& view, const std::string& url,
                        std::shared_ptr<gfx::Image> placeholder = nullptr, unsigned options = 0,
                        net::ImageLoader::Progress progress = {}, HVWebImageCompletion completed = {});
inline void hv_setImageWithURL(ui::ImageView& view, const std::string& url, HVWebImageCompletion completed) {
    hv_setImageWithURL(view, url, nullptr, 0, {}, std::move(completed));
}
// The image of the button for one control state.
void hv_setImageWithURL(ui::Button& button, const std::string& url, std::uint32_t state,
                        std::shared_ptr<gfx::Image> placeholder = nullptr, unsigned options = 0,
                        HVWebImageCompletion completed = {});
