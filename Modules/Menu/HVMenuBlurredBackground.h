// The event's picture, blurred, under a tint: what the phone's menu rows and the pad's menu strip show behind
// them. The owning view places the two layers and sets their opacity; this keeps them and their picture.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Forward.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class ImageView;
class View;
} // namespace ui

class HVMenuBlurredBackground {
public:
    // Adds the picture's layer, then the tint's over it, both of `frame`, to `parent`.
    void addTo(ui::View& parent, const gfx::Rect& frame);

    std::shared_ptr<ui::ImageView> blurredView() const { return blurredView_.lock(); }
    std::shared_ptr<ui::View> colorView() const { return colorView_.lock(); }

    // Blurs the picture on the global queue and fades the copy in over a second on the main queue, unless a
    // later picture was set meanwhile or this background is gone; nil clears the picture at once.
    void setImage(const gfx::ImagePtr& image, const gfx::BlurSettings& settings);
    // The tint; none is clear.
    void setColor(const std::optional<gfx::Color>& color);

private:
    std::weak_ptr<ui::ImageView> blurredView_;
    std::weak_ptr<ui::View> colorView_;
    // Counts the pictures asked for; a blur that finishes after a later one was asked for is dropped.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};
