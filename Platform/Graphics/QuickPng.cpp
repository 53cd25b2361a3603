#include "Platform/Graphics/QuickPng.h"

#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cstring>
#include <fstream>
#include <libdeflate.h>
#include <memory>

namespace gfx {

namespace {

// PNG's "sub" filter: each byte less the one a pixel before it.
constexpr std::uint8_t SubFilter = 1;

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Appends the chunk's length and type; its body follows, then putChunkEnd.
std::size_t putChunkHead(std::vector<std::uint8_t>& out, const char* type, std::size_t length) {
    putBigEndian(out, std::uint32_t(length));
    out.insert(out.end(), type, type + 4);
    return out.size() - 4;
}

// Appends the checksum of the chunk whose type starts at `typeAt` and whose body ends the output.
void putChunkEnd(std::vector<std::uint8_t>& out, std::size_t typeAt) {
    putBigEndian(out, std::uint32_t(libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt)));
}

// The rows as PNG filters them: a filter byte, then the pixels as RGB or RGBA with the colour taken apart
// from its alpha, each byte less the one a pixel before it. Null when asked for RGB of a picture that is not
// opaque.
std::unique_ptr<std::uint8_t[]> filteredRows(const Image& image, int channels, std::size_t& size) {
    cairo_surface_t* surface = image.surface();
    const int width = image.pixelWidth(), height = image.pixelHeight();
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels), rowSize = 1 + rowBytes;
    size = rowSize * std::size_t(height);
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // One row as PNG has it, unfiltered: the filter below is then a plain loop over bytes.
    std::vector<std::uint8_t> plain(rowBytes);
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = pixels + std::size_t(y) * stride;
        std::uint8_t* raw = plain.data();
        // All the row's alphas at once: 0xff when every pixel is opaque.
        std::uint32_t alphas = 0xffffffffu;
        for (int x = 0; x < width; ++x, raw += channels) {
            std::uint32_t v;
            std::memcpy(&v, from + std::size_t(x) * 4, 4);
            alphas &= v;
            std::uint32_t a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            // Stored premultiplied; PNG keeps the colour apart from its alpha.
            if (channels == 4) {
                if (a != 0 && a != 0xff) {
                    r = (r * 255 + a / 2) / a;
                    g = (g * 255 + a / 2) / a;
                    b = (b * 255 + a / 2) / a;
                }
                raw[3] = std::uint8_t(a);
            }
            raw[0] = std::uint8_t(r);
            raw[1] = std::uint8_t(g);
            raw[2] = std::uint8_t(b);
        }
        if (channels == 3 && (alphas >> 24) != 0xff)
            return nullptr;
        std::uint8_t* to = rows.get() + std::size_t(y) * rowSize;
        *to++ = SubFilter;
        const std::uint8_t* row = plain.data();
        const std::size_t before = std::size_t(channels);
        std::memcpy(to, row, std::min(before, rowBytes));
        for (std::size_t i = before; i < rowBytes; ++i)
            to[i] = std::uint8_t(row[i] - row[i - before]);
    }
    return rows;
}

} // namespace

std::vector<std::uint8_t> quickPngData(const Image& image) {
    cairo_surface_flush(image.surface());
    const int width = image.pixelWidth(), height = image.pixelHeight();
    if (width <= 0 || height <= 0)
        return {};
    // An opaque image is written as RGB; one that turns out not to be is written again with its alpha.
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> rows = filteredRows(image, 3, size);
    const bool alpha = !rows;
    if (alpha)
        rows = filteredRows(image, 4, size);

    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!compressor)
        return {};
    static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> out(std::begin(Signature), std::end(Signature));
    std::size_t typeAt = putChunkHead(out, "IHDR", 13);
    putBigEndian(out, std::uint32_t(width));
    putBigEndian(out, std::uint32_t(height));
    // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filtering, not interlaced.
    out.insert(out.end(), {8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0});
    putChunkEnd(out, typeAt);

    // Only the part of the bound that the compressed data fills is touched.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
    auto compressed = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    const std::size_t length =
        libdeflate_zlib_compress(compressor.get(), rows.get(), size, compressed.get(), bound);
    if (length == 0 || length > 0x7fffffff)
        return {};
    typeAt = putChunkHead(out, "IDAT", length);
    out.insert(out.end(), compressed.get(), compressed.get() + length);
    putChunkEnd(out, typeAt);
    putChunkEnd(out, putChunkHead(out, "IEND", 0));
    return out;
}

bool writeQuickPng(const Image& image, const std::string& path) {
    const std::vector<std::uint8_t> data = quickPngData(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return !data.empty() && bool(out);
}

} // namespace gfx
