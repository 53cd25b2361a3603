/*
 * Makes new images by drawing the given ones into a fresh bitmap context and taking its image once
 * the drawing is done; only the nearest-neighbour enlargement fills a Cairo surface of its own. A
 * null image gives null throughout, and so does a bitmap that can't be set up. Scaling and
 * cropping work in points of the upright image, while darkening and enlarging work on the stored
 * pixels. Filled, overlaid and reflected results have scale 1, so a point is a pixel there
 * whatever the source's scale.
 */
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Graphics/Context.h"

#include <cairo.h>
#include <cmath>
#include <utility>

namespace gfx {

ImagePtr scaledImage(const ImagePtr& image, Size size, double scale) {
    if (!image || size.isEmpty())
        return nullptr;
    BitmapContext context(size, scale > 0 ? scale : image->scale());
    if (!context.isValid())
        return nullptr;
    context.drawImage(*image, {{0, 0}, size});
    return std::move(context).takeImage();
}

ImagePtr magnifiedImage(const ImagePtr& image, int pixelWidth, int pixelHeight) {
    if (!image || pixelWidth <= 0 || pixelHeight <= 0 || image->pixelWidth() <= 0 || image->pixelHeight() <= 0)
        return nullptr;
    // The surface is copied in stored order, so any orientation but Up returns the same image at
    // its old pixel size, half turns and mirrorings included.
    if (image->orientation() != ImageOrientation::Up)
        return image;
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    cairo_t* cr = cairo_create(pixels);
    cairo_scale(cr, double(pixelWidth) / image->pixelWidth(), double(pixelHeight) / image->pixelHeight());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    // Filter and extend belong to the pattern that cairo_set_source_surface has just made, so they
    // are set after it. PAD gives a sample falling just outside the image the colour of the
    // nearest edge pixel.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // 10 pixels at scale 2 are 5 points; enlarged to 40 pixels, the scale becomes 40 / 5 = 8. The
    // height in points is kept only when both sides grow by the same factor.
    double scale = double(pixelWidth) / (image->pixelWidth() / image->scale());
    // The image takes over the surface, so it isn't destroyed here.
    return std::make_shared<Image>(pixels, scale);
}

ImagePtr croppedImage(const ImagePtr& image, const Rect& rect) {
    if (!image)
        return nullptr;
    Rect r = rect.intersection({{0, 0}, image->size()});
    if (r.isEmpty())
        return nullptr;
    BitmapContext context(r.size, image->scale());
    if (!context.isValid())
        return nullptr;
    // The whole image is drawn shifted, and the context's edges do the cropping: for a part
    // starting at (10, 20) the image goes to (-10, -20).
    context.drawImage(*image, {{-r.x(), -r.y()}, image->size()});
    return std::move(context).takeImage();
}

ImagePtr resizedToFit(const ImagePtr& image, Size bounds) {
    if (!image || bounds.isEmpty())
        return nullptr;
    Size s = image->size();
    // The smaller factor lets both sides fit: 200 x 100 in 50 x 50 gives 0.25, so 50 x 25. A small
    // image is enlarged, as the factor may exceed 1.
    double f = std::min(bounds.width / s.width, bounds.height / s.height);
    return scaledImage(image, {std::floor(s.width * f), std::floor(s.height * f)});
}

ImagePtr resizedToFill(const ImagePtr& image, Size size) {
    if (!image || size.isEmpty())
        return nullptr;
    Size s = image->size();
    // The larger factor leaves no gap: 200 x 100 over 50 x 50 gives 0.5, so 100 x 50 is drawn at x
    // = -25 and loses 25 points on either side.
    double f = std::max(size.width / s.width, size.height / s.height);
    BitmapContext context(size, 1);
    if (!context.isValid())
        return nullptr;
    Size drawn{s.width * f, s.height * f};
    context.drawImage(*image, {{(size.width - drawn.width) / 2, (size.height - drawn.height) / 2}, drawn});
    return std::move(context).takeImage();
}

ImagePtr darkenedImage(const ImagePtr& image, const Color& color) {
    if (!image)
        return nullptr;
    // One unit per stored pixel, so nothing is resampled; the scale and orientation are put back
    // at the end.
    BitmapContext context({double(image->pixelWidth()), double(image->pixelHeight())}, 1);
    if (!context.isValid())
        return nullptr;
    Rect all(0, 0, image->pixelWidth(), image->pixelHeight());
    // The stored pixels as they are, so the result keeps the image's orientation.
    context.drawImage(*image->withOrientation(ImageOrientation::Up), all);
    // Set only after the image is drawn, since source-atop paints just where something already
    // lies and keeps its alpha.
    context.setBlendMode(BlendMode::SourceAtop);
    context.setFillColor(color);
    context.fillRect(all);
    return std::move(context).takeImage()->withScale(image->scale())->withOrientation(image->orientation());
}

ImagePtr overlaidImage(const ImagePtr& image, const ImagePtr& overlay) {
    // Without an overlay the caller gets the same image back, neither resized nor copied.
    if (!image || !overlay)
        return image;
    Size size = overlay->size();
    ImagePtr base = resizedToFill(image, size);
    BitmapContext context(size, 1);
    if (!context.isValid() || !base)
        return nullptr;
    context.drawImage(*base, {{0, 0}, size});
    context.drawImage(*overlay, {{0, 0}, size});
    return std::move(context).takeImage();
}

} // namespace gfx

namespace gfx {

ImagePtr addImageReflection(const ImagePtr& image, double fraction) {
    if (!image)
        return nullptr;
    const double w = image->size().width, h = image->size().height;
    // Whole rows only: a height of 101 and a fraction of 0.3 give 30. Zero or less leaves a plain
    // copy without a reflection.
    const int r = int(h * fraction);
    if (w <= 0 || h <= 0)
        return nullptr;
    BitmapContext context({w, h + std::max(0, r)}, 1);
    if (!context.isValid())
        return nullptr;
    context.drawImage(*image, {0, 0, w, h});
    if (r > 0) {
        cairo_t* cr = context.cairo();
        cairo_save(cr);
        // The picture upside down in (0, h, w, r): its top at the bottom edge, its bottom along the seam.
        cairo_translate(cr, 0, h + r);
        // With h = 100 and r = 30, y = 0 lands on 130 and y = 100 on 130 - 30 = 100, the seam.
        cairo_scale(cr, 1, -double(r) / h);
        // The group collects the flipped picture so that it can be painted through the mask as one
        // source. The mask's gradient uses the same flipped coordinates, so its end at h lies on
        // the seam.
        cairo_push_group(cr);
        context.drawImage(*image, {0, 0, w, h});
        cairo_pop_group_to_source(cr);
        // Its opacity from 0 at its top to one half at its bottom.
        cairo_pattern_t* mask = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0.5);
        cairo_pattern_set_extend(mask, CAIRO_EXTEND_PAD);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_restore(cr);
    }
    return std::move(context).takeImage();
}

} // namespace gfx
