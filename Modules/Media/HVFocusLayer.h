// The focus indicator of the photo booth: a square outline with a tick pointing inward from the middle of
// each side, played where the user tapped: it shrinks into place and blinks out.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/UI/View.h"

class HVFocusLayer : public ui::View {
public:
    HVFocusLayer(double size, double crenelSize, gfx::Color color);

    double size() const { return size_; }
    double crenelSize() const { return crenelSize_; }
    const gfx::Color& color() const { return color_; }

    // Moves there at once and plays the scale ("scaleAnimation") and blink ("opacityAnimation") animations;
    // it stays invisible afterwards.
    void animateAtPosition(gfx::Point position);

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVFocusLayer"; }

private:
    double size_;
    double crenelSize_;
    gfx::Color color_;
};
