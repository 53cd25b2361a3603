#include "Platform/UI/ImageView.h"

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

ImageView::ImageView(gfx::ImagePtr image) : ImageView(Rect{}) {
    image_ = std::move(image);
    if (image_)
        setFrame({0, 0, image_->size().width, image_->size().height});
}

void ImageView::setImage(gfx::ImagePtr image) {
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(gfx::ImagePtr image) {
    highlightedImage_ = std::move(image);
    if (highlighted_)
        setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    if (highlightedImage_)
        setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const {
    auto image = shownImage();
    return image ? image->size() : Size{};
}

void ImageView::drawRect(gfx::Context& context, const Rect&) {
    if (auto image = shownImage())
        context.drawImage(*image, contentRect(contentMode(), image->size(), bounds()));
}

} // namespace ui
