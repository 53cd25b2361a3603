/*
 * Draws one image inside a view, placed by the view's content mode. The setters store their value
 * and ask for a redraw only where it can change the picture; drawRect then takes the image from
 * shownImage() and chooses between drawing part of it, a sharp enlarged copy, or the plain image.
 * The enlarged copy is cached in magnified_ together with the image and pixel size it was made
 * for.
 */
#include "Platform/UI/ImageView.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"

#include <cmath>

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

// The other constructors come through here, so every image view starts without a background, not
// opaque and deaf to touches.
ImageView::ImageView(const Rect& frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

ImageView::ImageView(gfx::ImagePtr image) : ImageView(Rect{}) {
    image_ = std::move(image);
    // The view takes the image's size; without an image its frame stays empty.
    if (image_)
        setFrame({0, 0, image_->size().width, image_->size().height});
}

void ImageView::setImage(gfx::ImagePtr image) {
    // Compares pointers, so setting the same image object again causes no redraw.
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(gfx::ImagePtr image) {
    highlightedImage_ = std::move(image);
    // The new image matters on screen only while the view is highlighted.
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

// The offered size is ignored: the answer is the image's own size, or zero without an image.
Size ImageView::sizeThatFits(Size) const {
    auto image = shownImage();
    return image ? image->size() : Size{};
}

void ImageView::setMagnificationFilter(MagnificationFilter filter) {
    if (magnificationFilter_ == filter)
        return;
    magnificationFilter_ = filter;
    // Frees the enlarged copy, which would otherwise stay in memory after a switch away from
    // Nearest.
    magnified_ = {};
    setNeedsDisplay();
}

void ImageView::drawRect(gfx::Context& context, const Rect&) {
    auto image = shownImage();
    if (!image)
        return;
    // The image is the layer's contents: a contents rectangle shows only that part of it, at its own size.
    Rect unit = layer().contentsRect();
    if (unit != Rect{0, 0, 1, 1}) {
        // For a 100 by 40 image and a unit rectangle 0.5 wide and 1 high, the part is 50 by 40,
        // and the content mode places that size. This path returns before the magnification filter
        // is looked at.
        Size part{image->size().width * unit.width(), image->size().height * unit.height()};
        context.drawImage(*image, contentRect(contentMode(), part, bounds()), unit);
        return;
    }
    Rect target = contentRect(contentMode(), image->size(), bounds());
    gfx::AffineTransform device = context.transform();
    // With b and c at 0 there is no rotation or skew, so the target maps to an upright rectangle
    // of device pixels. A mirrored axis has a negative scale, hence the absolute values below.
    if (magnificationFilter_ == MagnificationFilter::Nearest && device.b == 0 && device.c == 0) {
        int width = static_cast<int>(std::lround(target.width() * std::abs(device.a)));
        int height = static_cast<int>(std::lround(target.height() * std::abs(device.d)));
        // A target 20 points wide at scale 2 covers 40 pixels, so an image 16 pixels wide is
        // enlarged. At or below its own pixel size in both directions, the image is drawn
        // directly.
        if (width > image->pixelWidth() || height > image->pixelHeight()) {
            // The copy is made again only when the image or its pixel size changes; setImage() can
            // therefore leave the cache alone.
            if (magnified_.source != image || magnified_.width != width || magnified_.height != height)
                magnified_ = {image, gfx::magnifiedImage(image, width, height), width, height};
            // If no enlarged copy could be made, drawing falls through to the plain image below.
            if (magnified_.image) {
                // Drawn at the device's own pixels, nothing is blended any more.
                context.drawImage(*magnified_.image, target);
                return;
            }
        }
    }
    context.drawImage(*image, target);
}

} // namespace ui
