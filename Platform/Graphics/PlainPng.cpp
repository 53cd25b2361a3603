#include "Platform/Graphics/PlainPng.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <zlib.h>

namespace gfx::detail {

namespace {

// Cairo's largest image surface, on either side.
constexpr std::uint32_t MaxSide = 32767;
// Rows are inflated about this many bytes at a time: zlib then copies only its last 32 KB of each block
// into its window, and the block stays in the cache while its rows are unfiltered and converted.
constexpr std::size_t BlockBytes = std::size_t(256) << 10;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Span {
    const std::uint8_t* data;
    std::uint32_t size;
};

// What the chunks say: the header's fields and where the compressed image lies.
struct Layout {
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<Span> compressed;
};

// Walks the chunks to IEND, checking every chunk's CRC: false for anything this reader leaves to cairo's.
bool readLayout(const std::uint8_t* data, std::size_t size, Layout& layout) {
    std::size_t at = 8;
    bool header = false, idatEnded = false;
    while (true) {
        if (size - at < 12)
            return false;
        const std::uint32_t length = bigEndian(data + at);
        if (length > 0x7fffffffu || size - at - 12 < length)
            return false;
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = type + 4;
        if (crc32(0, type, length + 4) != bigEndian(body + length))
            return false;
        at += 12 + std::size_t(length);
        if (!header) {
            // Plain means 8 bits a channel, RGB (2) or RGBA (6), standard compression and filters, no
            // interlace.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 || body[8] != 8 ||
                (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            layout.width = bigEndian(body);
            layout.height = bigEndian(body + 4);
            if (layout.width == 0 || layout.height == 0 || layout.width > MaxSide || layout.height > MaxSide)
                return false;
            layout.channels = body[9] == 6 ? 4 : 3;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idatEnded)
                return false;
            layout.compressed.push_back({body, length});
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return !layout.compressed.empty();
        } else {
            if (!layout.compressed.empty())
                idatEnded = true;
            // A transparent colour or a palette changes what is read, and an unknown critical chunk
            // (upper-case first letter) is an error: all for cairo's reader. Other ancillary chunks
            // change nothing in cairo's reading.
            if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0 || !(type[0] & 0x20))
                return false;
        }
    }
}

std::uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place; false for an unknown filter.
bool unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = std::size_t(bpp); i < length; ++i)
            row[i] = std::uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            int left = i >= std::size_t(bpp) ? row[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + ((left + prior[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            bool first = i < std::size_t(bpp);
            row[i] =
                std::uint8_t(row[i] + paeth(first ? 0 : row[i - bpp], prior[i], first ? 0 : prior[i - bpp]));
        }
        return true;
    default:
        return false;
    }
}

// Cairo's premultiplication, to the same rounding.
std::uint32_t premultiplied(std::uint32_t alpha, std::uint32_t colour) {
    std::uint32_t t = alpha * colour + 0x80;
    return ((t >> 8) + t) >> 8;
}

void convertRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width, int channels) {
    for (std::uint32_t x = 0; x < width; ++x, from += channels, to += 4) {
        std::uint32_t r = from[0], g = from[1], b = from[2], a = channels == 4 ? from[3] : 0xff, v = 0;
        if (a == 0xff)
            v = 0xff000000u | r << 16 | g << 8 | b;
        else if (a != 0)
            v = a << 24 | premultiplied(a, r) << 16 | premultiplied(a, g) << 8 | premultiplied(a, b);
        std::memcpy(to, &v, 4);
    }
}

struct Inflater {
    z_stream stream{};
    bool ready = inflateInit(&stream) == Z_OK;
    ~Inflater() {
        if (ready)
            inflateEnd(&stream);
    }
};

struct Surface {
    cairo_surface_t* surface;
    ~Surface() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

} // namespace

cairo_surface_t* decodePlainPng(const std::uint8_t* data, std::size_t size) {
    Layout layout;
    if (size < 8 || !readLayout(data, size, layout))
        return nullptr;
    const std::size_t rowBytes = std::size_t(layout.width) * std::size_t(layout.channels),
                      filtered = rowBytes + 1;
    const std::size_t blockRows = std::max<std::size_t>(1, BlockBytes / filtered);
    Surface out{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(layout.width), int(layout.height))};
    if (cairo_surface_status(out.surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    unsigned char* pixels = cairo_image_surface_get_data(out.surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(out.surface));

    Inflater inflater;
    if (!inflater.ready)
        return nullptr;
    z_stream& z = inflater.stream;
    std::size_t nextSpan = 0;
    // Inflates until the output is full or the stream ends; the result of the last inflate.
    auto inflateInto = [&](std::uint8_t* to, std::size_t length) {
        z.next_out = to;
        z.avail_out = uInt(length);
        while (true) {
            if (z.avail_in == 0) {
                if (nextSpan == layout.compressed.size())
                    return Z_BUF_ERROR;
                z.next_in = const_cast<Bytef*>(layout.compressed[nextSpan].data);
                z.avail_in = layout.compressed[nextSpan].size;
                ++nextSpan;
            }
            int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END || (result == Z_OK && z.avail_out == 0))
                return result;
            if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0))
                return result;
        }
    };

    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockRows * filtered);
    std::vector<std::uint8_t> prior(rowBytes, 0);
    bool ended = false;
    for (std::uint32_t y = 0; y < layout.height;) {
        const std::size_t rows = std::min<std::size_t>(blockRows, layout.height - y);
        int result = inflateInto(block.get(), rows * filtered);
        if (z.avail_out != 0 || (result != Z_OK && result != Z_STREAM_END))
            return nullptr;
        ended = result == Z_STREAM_END;
        for (std::size_t r = 0; r < rows; ++r, ++y) {
            std::uint8_t* row = block.get() + r * filtered;
            const std::uint8_t* above = r == 0 ? prior.data() : row - filtered + 1;
            if (!unfilter(row[0], row + 1, above, rowBytes, layout.channels))
                return nullptr;
            convertRow(row + 1, pixels + std::size_t(y) * stride, layout.width, layout.channels);
        }
        std::memcpy(prior.data(), block.get() + (rows - 1) * filtered + 1, rowBytes);
    }
    // The stream must end right after the image, with nothing compressed left over.
    std::uint8_t extra;
    if (!ended && (inflateInto(&extra, 1) != Z_STREAM_END || z.avail_out == 0))
        return nullptr;
    if (z.avail_in != 0)
        return nullptr;
    for (; nextSpan < layout.compressed.size(); ++nextSpan)
        if (layout.compressed[nextSpan].size != 0)
            return nullptr;
    cairo_surface_mark_dirty(out.surface);
    return std::exchange(out.surface, nullptr);
}

} // namespace gfx::detail
