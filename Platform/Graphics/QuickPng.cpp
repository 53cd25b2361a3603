#include "Platform/Graphics/QuickPng.h"

#include "Platform/Graphics/Image.h"

#include <cairo.h>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>

namespace gfx {

namespace {

void appendData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

} // namespace

std::vector<std::uint8_t> quickPngData(const Image& image) {
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    const int width = image.pixelWidth(), height = image.pixelHeight();
    if (width <= 0 || height <= 0)
        return {};
    const bool alpha = image.hasAlpha();
    const int channels = alpha ? 4 : 3;
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    // Made before the jump point and never reassigned after it.
    auto out = std::make_unique<std::vector<std::uint8_t>>();
    auto row = std::make_unique<std::vector<std::uint8_t>>(std::size_t(width) * std::size_t(channels));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, out.get(), appendData, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    std::uint8_t* to = row->data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, from + std::size_t(x) * 4, 4);
            std::uint32_t a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            std::uint8_t* p = to + std::size_t(x) * std::size_t(channels);
            if (alpha) {
                // Stored premultiplied; PNG keeps the colour apart from its alpha.
                if (a != 0 && a != 0xff) {
                    r = (r * 255 + a / 2) / a;
                    g = (g * 255 + a / 2) / a;
                    b = (b * 255 + a / 2) / a;
                }
                p[3] = std::uint8_t(a);
            }
            p[0] = std::uint8_t(r);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(b);
        }
        png_write_row(png, to);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(*out);
}

} // namespace gfx
