#include "Platform/Graphics/BlurFilter.h"
#include "Platform/Graphics/Context.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <utility>

namespace gfx {

namespace {

// Saturation and luminance range on premultiplied pixels: the colour is taken apart from its alpha, mixed
// with its grey, pulled towards mid grey, and premultiplied again.
void adjustColours(cairo_surface_t* surface, double saturation, double rangeReduction) {
    if (saturation == 1 && rangeReduction == 0)
        return;
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    double keep = 1 - std::clamp(rangeReduction, 0.0, 1.0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            double a = double(p >> 24);
            if (a == 0)
                continue;
            double c[3] = {double((p >> 16) & 0xff) / a, double((p >> 8) & 0xff) / a, double(p & 0xff) / a};
            double grey = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
            std::uint32_t out = p & 0xff000000u;
            for (int i = 0; i < 3; ++i) {
                double v = grey + (c[i] - grey) * saturation;
                v = 0.5 + (v - 0.5) * keep;
                auto byte = std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * a));
                out |= byte << (16 - 8 * i);
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace

ImagePtr blurredImage(const ImagePtr& image, const BlurSettings& settings) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0)
        return nullptr;
    Size size = image->size();
    double factor = std::max(1.0, settings.downsampling);
    // Work in pixels of the upright image, made smaller by the factor.
    double pixels = image->scale();
    BitmapContext small({std::max(1.0, std::ceil(size.width * pixels / factor)),
                         std::max(1.0, std::ceil(size.height * pixels / factor))},
                        1);
    if (!small.isValid())
        return nullptr;
    small.drawImage(*image, {0, 0, double(small.pixelWidth()), double(small.pixelHeight())});
    ImagePtr reduced = small.makeImage();
    blurSurface(reduced->surface(), std::max(0.0, settings.radius) / factor);
    adjustColours(reduced->surface(), settings.saturation, settings.rangeReduction);

    BitmapContext result(size, image->scale());
    if (!result.isValid())
        return nullptr;
    // Drawing pads the edges, so they do not fade to transparent.
    result.drawImage(*reduced, {{0, 0}, size});
    return std::move(result).takeImage();
}

} // namespace gfx
