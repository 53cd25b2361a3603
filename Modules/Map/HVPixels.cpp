#include "Modules/Map/HVPixels.h"

#include "Platform/Graphics/Image.h"

#include <cairo.h>

#include <cstring>

std::vector<std::uint8_t> premultipliedRGBA(const gfx::Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return {};
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0)
        return {};
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, row + 4 * x, 4); // native-endian 0xAARRGGBB words, already premultiplied
            *out++ = std::uint8_t(argb >> 16);
            *out++ = std::uint8_t(argb >> 8);
            *out++ = std::uint8_t(argb);
            *out++ = format == CAIRO_FORMAT_RGB24 ? 0xff : std::uint8_t(argb >> 24);
        }
    }
    return rgba;
}
