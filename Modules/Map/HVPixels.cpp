/*
 * Changes pixel data between layouts. Straight-alpha 32-bit words become premultiplied 0xAARRGGBB
 * words, four at a time where SSE2 is available; a Cairo surface becomes tightly packed RGBA
 * bytes; and packed RGBA is reduced to half size. The functions share no state, and the halving
 * takes the layout that the surface reader returns.
 */
#include "Modules/Map/HVPixels.h"

#include "Platform/Graphics/Image.h"

#include <cairo.h>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x * a / 255 rounded to the nearest, exact for bytes, without a division.
inline std::uint32_t premultipliedChannel(std::uint32_t x, std::uint32_t a) {
    // With x = 200 and a = 128, u is 25728 and the result (25728 + 100) >> 8 = 100, for an exact
    // 100.39.
    const std::uint32_t u = x * a + 128;
    return (u + (u >> 8)) >> 8;
}

template <bool Bgra> void convertRow(const std::uint32_t* src, std::uint32_t* dst, int count) {
    static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, their channels widened to 16 bits: x * a + 128 and the rest stay below 65536.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), low = _mm_set1_epi32(0xff),
                  alphaGreen = _mm_set1_epi32(int(0xff00ff00u));
    // The shuffles copy each pixel's alpha word over its four channels. Alpha is therefore
    // multiplied by itself too, which is why the caller puts the original back.
    auto premultiply = [&](__m128i channels) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff);
        const __m128i u = _mm_add_epi16(_mm_mullo_epi16(channels, a), half);
        return _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 8)), 8);
    };
    // Takes whole groups of four; the scalar loop below finishes the last zero to three pixels
    // with the same rounding.
    for (; x + 4 <= count; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if constexpr (!Bgra) // R and B change places
            p = _mm_or_si128(_mm_and_si128(p, alphaGreen),
                             _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16),
                                          _mm_and_si128(_mm_srli_epi32(p, 16), low)));
        const __m128i q = _mm_packus_epi16(premultiply(_mm_unpacklo_epi8(p, zero)),
                                           premultiply(_mm_unpackhi_epi8(p, zero)));
        // Alpha itself stays as it was.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_andnot_si128(alpha, q), _mm_and_si128(p, alpha)));
    }
#endif
    for (; x < count; ++x) {
        std::uint32_t p = src[x];
        // 0x80112233 becomes 0x80332211: alpha and green keep their places.
        if constexpr (!Bgra)
            p = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
        const std::uint32_t a = p >> 24;
        dst[x] = a << 24 | premultipliedChannel(p >> 16 & 0xff, a) << 16 |
                 premultipliedChannel(p >> 8 & 0xff, a) << 8 | premultipliedChannel(p & 0xff, a);
    }
}

} // namespace

void imagePixelsFromReadPixels(const std::uint32_t* src, std::uint32_t* dst, int count, bool bgra) {
    if (bgra)
        convertRow<true>(src, dst, count);
    else
        convertRow<false>(src, dst, count);
}

std::vector<std::uint8_t> premultipliedRGBA(const gfx::Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return {};
    // Pending drawing must reach the surface's memory before it is read directly.
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // The copy below reads four bytes per pixel, so formats of another size or layout give an
    // empty result.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return {};
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    // Rows may be padded, so the source advances by stride while the output has no gaps.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0)
        return {};
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            // RGB24 leaves the top byte undefined, so its alpha is written as 255.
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

// Both sizes must be at least 1. An odd last row or column is dropped (5 wide gives 2, from
// columns 0 to 3), while a size of 1 stays 1 and its single line is averaged with itself.
std::vector<std::uint8_t> halvedRGBA(const std::uint8_t* pixels, int width, int height) {
    const int w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    const std::size_t stride = std::size_t(width) * 4;
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
    std::uint8_t* to = out.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* top = pixels + std::size_t(height > 1 ? 2 * y : 0) * stride;
        const std::uint8_t* bottom = height > 1 ? top + stride : top;
        for (int x = 0; x < w; ++x) {
            const std::size_t left = std::size_t(width > 1 ? 2 * x : 0) * 4,
                              right = width > 1 ? left + 4 : left;
            for (std::size_t c = 0; c < 4; ++c) {
                // Each averaging rounds halves up, so 1, 0 over 0, 0 gives 1. Since the rounding
                // keeps order, a premultiplied colour still never exceeds its alpha.
                const unsigned upper = (top[left + c] + top[right + c] + 1u) >> 1,
                               lower = (bottom[left + c] + bottom[right + c] + 1u) >> 1;
                *to++ = std::uint8_t((upper + lower + 1u) >> 1);
            }
        }
    }
    return out;
}
