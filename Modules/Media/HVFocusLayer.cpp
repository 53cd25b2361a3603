/*
 * Draws a one-unit square outline with four ticks and plays it at a given point. The drawing
 * depends only on the size, tick length and colour fixed at construction, so moving the view needs
 * no new drawing; the motion comes from two layer animations.
 */
#include "Modules/Media/HVFocusLayer.h"

#include "Platform/Graphics/Context.h"
#include "Platform/UI/Animation.h"

#include <cmath>

HVFocusLayer::HVFocusLayer(double size, double crenelSize, gfx::Color color)
    : ui::View({0, 0, size, size}), size_(size), crenelSize_(crenelSize), color_(color) {
    // The inside of the square is left undrawn, so the view must let what lies behind it show
    // through.
    setOpaque(false);
    setBackgroundColor(gfx::Color::clear());
    setUserInteractionEnabled(false);
}

void HVFocusLayer::drawRect(gfx::Context& context, const gfx::Rect&) {
    context.setStrokeColor(color_);
    context.setLineWidth(1);
    // A stroke is centred on its path. With size 80 the path runs from 0.5 to 79.5, so the line
    // fills 0 to 1 and 79 to 80 without being cut at the edge.
    context.strokeRect({0.5, 0.5, size_ - 1, size_ - 1});
    context.setFillColor(color_);
    // Rounded down to keep the ticks on whole units: size 75 gives 37, where 37.5 would spread a
    // tick over two columns.
    double middle = std::floor(size_ * 0.5);
    context.fillRect({middle, 0, 1, crenelSize_});
    context.fillRect({middle, size_ - crenelSize_, 1, crenelSize_});
    context.fillRect({0, middle, crenelSize_, 1});
    context.fillRect({size_ - crenelSize_, middle, crenelSize_, 1});
}

void HVFocusLayer::animateAtPosition(gfx::Point position) {
    // The jump is kept out of any animation in progress; otherwise the square could slide over
    // from its last position.
    ui::View::performWithoutAnimation([&] { setCenter(position); });
    auto scale = std::make_shared<ui::BasicAnimation>("transform.scale");
    scale->fromValue = 1.66;
    scale->toValue = 1.0;
    layer().addAnimation(scale, "scaleAnimation");
    auto blink = std::make_shared<ui::BasicAnimation>("opacity");
    blink->fromValue = 1.0;
    blink->toValue = 0.0;
    blink->repeatCount = 3;
    layer().addAnimation(blink, "opacityAnimation");
}
