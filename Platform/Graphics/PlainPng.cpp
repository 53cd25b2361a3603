#include "Platform/Graphics/PlainPng.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx::detail {

namespace {

// Cairo's largest image surface, on either side.
constexpr std::uint32_t MaxSide = 32767;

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
        if (libdeflate_crc32(0, type, length + 4) != bigEndian(body + length))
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

#if defined(__x86_64__)
// The Paeth filter undone a pixel at a time rather than a byte at a time: the pixel's three or four bytes
// side by side in 16-bit lanes, the predictor chosen for all of them at once.
template <std::size_t size>
__attribute__((target("ssse3"))) void unpaethPixels(const std::uint8_t* from, std::uint8_t* row,
                                                    const std::uint8_t* prior, std::size_t length) {
    auto load = [](const std::uint8_t* p) {
        std::uint32_t v = 0;
        std::memcpy(&v, p, size);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
    };
    // The pixels to the left and above left of the first are zero.
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (std::size_t i = 0; i + size <= length; i += size) {
        const __m128i b = load(prior + i), filtered = load(from + i);
        const __m128i pa = _mm_abs_epi16(_mm_sub_epi16(b, c));
        const __m128i pb = _mm_abs_epi16(_mm_sub_epi16(a, c));
        const __m128i pc = _mm_abs_epi16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        // a where its distance is the least, else b where its is, else c: the order of the ties.
        const __m128i takeA = _mm_cmpeq_epi16(pa, least), takeB = _mm_cmpeq_epi16(pb, least);
        __m128i predicted = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        predicted = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, predicted));
        a = _mm_and_si128(_mm_add_epi16(filtered, predicted), _mm_set1_epi16(0xff));
        const auto v = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
        std::memcpy(row + i, &v, size);
        c = b;
    }
}
#endif

std::uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter into `row` from its filtered bytes `from`, over the row above (already undone);
// false for an unknown filter.
// The three rows never overlap: saying so lets the compiler take the "up" filter (most rows of drawn
// pictures) sixteen bytes at a time.
bool unfilter(int filter, const std::uint8_t* __restrict from, std::uint8_t* __restrict row,
              const std::uint8_t* __restrict prior, std::size_t length, int bpp) {
    const std::size_t left = std::min(std::size_t(bpp), length);
    switch (filter) {
    case 0:
        std::memcpy(row, from, length);
        return true;
    case 1:
        std::memcpy(row, from, left);
        for (std::size_t i = left; i < length; ++i)
            row[i] = std::uint8_t(from[i] + row[i - bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(from[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < left; ++i)
            row[i] = std::uint8_t(from[i] + (prior[i] >> 1));
        for (std::size_t i = left; i < length; ++i)
            row[i] = std::uint8_t(from[i] + ((row[i - bpp] + prior[i]) >> 1));
        return true;
    case 4:
#if defined(__x86_64__)
        if (static const bool shuffles = __builtin_cpu_supports("ssse3"); shuffles) {
            (bpp == 3 ? unpaethPixels<3> : unpaethPixels<4>)(from, row, prior, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < left; ++i)
            row[i] = std::uint8_t(from[i] + prior[i]);
        for (std::size_t i = left; i < length; ++i)
            row[i] = std::uint8_t(from[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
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

#if defined(__x86_64__)
// Opaque pixels from their three bytes, four at a time: sixteen bytes read, their twelve put in pixel order
// under the alpha. Returns how many pixels it converted: it stops before a read would pass the row's end.
__attribute__((target("ssse3"))) std::uint32_t convertOpaqueFours(const std::uint8_t* from, std::uint8_t* to,
                                                                  std::uint32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    std::uint32_t x = 0;
    for (; x + 6 <= width; x += 4, from += 12, to += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_shuffle_epi8(bytes, order), alpha));
    }
    return x;
}
#endif

void convertRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width, int channels) {
    if (channels == 3 && width > 0) {
#if defined(__x86_64__)
        static const bool shuffles = __builtin_cpu_supports("ssse3");
        if (shuffles) {
            const std::uint32_t done = convertOpaqueFours(from, to, width);
            from += std::size_t(done) * 3;
            to += std::size_t(done) * 4;
            width -= done;
        }
#endif
        // Opaque: a pixel is its three bytes read with the next one as a word, shifted down under the alpha
        // (one load for three); the last pixel, whose next byte lies past the row, on its own.
        for (std::uint32_t x = 0; x + 1 < width; ++x, from += 3, to += 4) {
            const std::uint32_t v = 0xff000000u | bigEndian(from) >> 8;
            std::memcpy(to, &v, 4);
        }
        const std::uint32_t v =
            0xff000000u | std::uint32_t(from[0]) << 16 | std::uint32_t(from[1]) << 8 | from[2];
        std::memcpy(to, &v, 4);
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, from += channels, to += 4) {
        std::uint32_t r = from[0], g = from[1], b = from[2], a = channels == 4 ? from[3] : 0xff, v = 0;
        if (a == 0xff)
            v = 0xff000000u | r << 16 | g << 8 | b;
        else if (a != 0)
            v = a << 24 | premultiplied(a, r) << 16 | premultiplied(a, g) << 8 | premultiplied(a, b);
        std::memcpy(to, &v, 4);
    }
}

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

const cairo_user_data_key_t pixelsKey{};

} // namespace

cairo_surface_t* decodePlainPng(const std::uint8_t* data, std::size_t size) {
    Layout layout;
    if (size < 8 || !readLayout(data, size, layout))
        return nullptr;
    const std::size_t width = layout.width, height = layout.height, stride = width * 4,
                      rowBytes = width * std::size_t(layout.channels), filtered = (rowBytes + 1) * height;
    // The compressed image in one piece: most files hold it in a single chunk.
    std::vector<std::uint8_t> joined;
    const std::uint8_t* compressed = layout.compressed.front().data;
    std::size_t compressedSize = layout.compressed.front().size;
    if (layout.compressed.size() > 1) {
        for (const Span& span : layout.compressed)
            joined.insert(joined.end(), span.data, span.data + span.size);
        compressed = joined.data();
        compressedSize = joined.size();
    }

    // The surface's own memory also takes the inflated rows, at its end: each row is converted to pixels
    // towards its start, and the pixels of a row never reach the filtered rows still to come (a filtered row
    // is at most as long as its pixels, plus its filter byte, which the bytes left over at the end pay for).
    const std::size_t bytes = std::max(stride * height, filtered);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> pixels(static_cast<std::uint8_t*>(std::malloc(bytes)),
                                                               &std::free);
    Decompressor decompressor;
    if (!pixels || !decompressor.d)
        return nullptr;
    std::uint8_t* inflated = pixels.get() + (bytes - filtered);
    // The stream must fill the image exactly and end where the compressed data ends.
    std::size_t read = 0, written = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.d, compressed, compressedSize, inflated, filtered, &read,
                                      &written) != LIBDEFLATE_SUCCESS ||
        read != compressedSize || written != filtered)
        return nullptr;

    std::vector<std::uint8_t> rows(rowBytes * 2, 0);
    std::uint8_t *row = rows.data(), *prior = rows.data() + rowBytes;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* from = inflated + y * (rowBytes + 1);
        if (!unfilter(from[0], from + 1, row, prior, rowBytes, layout.channels))
            return nullptr;
        convertRow(row, pixels.get() + y * stride, layout.width, layout.channels);
        std::swap(row, prior);
    }

    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32,
                                                                   int(width), int(height), int(stride));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &pixelsKey, pixels.get(), &std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    pixels.release();
    return surface;
}

} // namespace gfx::detail
