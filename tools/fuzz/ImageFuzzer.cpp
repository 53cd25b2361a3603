// libFuzzer target: the pictures an event downloads, as the image decoder reads them (PNG, JPEG and what it
// rejects). A PNG that the plain reader takes must also read the same through cairo's reader: where both read
// it, their pixels must match.
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/PlainPng.h"

#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// The pixel's bytes as an ARGB32 surface holds them (an opaque format's unused byte as opaque).
std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
    std::uint32_t p;
    std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    return cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? p | 0xff000000u : p;
}

void comparePlainWithCairo(const std::uint8_t* data, std::size_t size) {
    cairo_surface_t* plain = gfx::detail::decodePlainPng(data, size);
    if (!plain)
        return;
    cairo_surface_t* reference = gfx::detail::readPngWithCairo(data, size);
    if (reference) {
        cairo_surface_flush(reference);
        const int width = cairo_image_surface_get_width(plain), height = cairo_image_surface_get_height(plain);
        if (width != cairo_image_surface_get_width(reference) || height != cairo_image_surface_get_height(reference))
            std::abort();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(plain, x, y) != pixel(reference, x, y))
                    std::abort();
    }
    cairo_surface_destroy(reference);
    cairo_surface_destroy(plain);
}

// The input with each whole chunk's CRC made right, so that mutations reach what the chunks hold instead of
// stopping at their checksums.
std::vector<std::uint8_t> withRightChecksums(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(data, data + size);
    std::size_t at = 8;
    while (size >= 12 && at <= size - 12) {
        const std::uint32_t length = std::uint32_t(out[at]) << 24 | std::uint32_t(out[at + 1]) << 16 |
                                     std::uint32_t(out[at + 2]) << 8 | out[at + 3];
        if (length > size - 12 - at)
            break;
        const std::uint32_t crc = std::uint32_t(crc32(0, out.data() + at + 4, length + 4));
        std::uint8_t* field = out.data() + at + 8 + length;
        field[0] = std::uint8_t(crc >> 24), field[1] = std::uint8_t(crc >> 16), field[2] = std::uint8_t(crc >> 8),
        field[3] = std::uint8_t(crc);
        at += 12 + std::size_t(length);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const auto& input : {std::vector<std::uint8_t>(data, data + size), withRightChecksums(data, size)}) {
        comparePlainWithCairo(input.data(), input.size());
        if (auto image = gfx::Image::decode(input.data(), input.size()))
            (void)image->pixelWidth();
    }
    return 0;
}
