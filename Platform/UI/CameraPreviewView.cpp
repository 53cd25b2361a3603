/*
 * Keeps the newest frame and the transform to show it with. Each setter stores its value and asks
 * for a redraw; drawRect then scales the frame to cover the bounds and draws it centred and
 * turned.
 */
#include "Platform/UI/CameraPreviewView.h"

#include "Platform/Graphics/Context.h"

#include <algorithm>
#include <cmath>

namespace ui {

CameraPreviewView::CameraPreviewView(const Rect& frame) : View(frame) {
    setBackgroundColor(gfx::Color::black());
    setUserInteractionEnabled(false);
}

void CameraPreviewView::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    ++shown_;
    setNeedsDisplay();
}

void CameraPreviewView::setPreviewTransform(const gfx::AffineTransform& transform) {
    transform_ = transform;
    setNeedsDisplay();
}

void CameraPreviewView::drawRect(gfx::Context& context, const Rect&) {
    if (!image_)
        return;
    const Rect area = bounds();
    // A quarter turn shows the picture across the view: it fills the view's height with its width.
    bool quarter = std::abs(transform_.b) > std::abs(transform_.a);
    double boxWidth = quarter ? area.height() : area.width();
    double boxHeight = quarter ? area.width() : area.height();
    gfx::Size size = image_->size();
    if (size.width <= 0 || size.height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return;
    // The larger ratio leaves no gap: a 400 by 300 picture in a 200 by 200 box takes 0.667 rather
    // than 0.5, giving 267 by 200 with about 33 cropped on each side.
    double scale = std::max(boxWidth / size.width, boxHeight / size.height);
    double width = size.width * scale, height = size.height * scale;
    context.save();
    // Clips before the transform, while coordinates are still the view's own.
    context.clip(area);
    context.translate(area.midX(), area.midY());
    context.concat(transform_);
    context.drawImage(*image_, {-width / 2, -height / 2, width, height});
    context.restore();
}

} // namespace ui
