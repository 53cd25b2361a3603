#include "Platform/Graphics/Context.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/ViewInternals.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Loops with 256-bit registers, chosen at run time where the processor has them.
#define SARVIK_WIDE_REGISTERS 1
#endif

namespace ui {

namespace {

void appendRounded(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    radius = std::min(radius, std::min(r.width(), r.height()) / 2);
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& color, double alpha = 1) {
    Color::RGBA c = color.rgba();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

bool samePath(const gfx::Path& a, const gfx::Path& b) {
    return std::equal(a.elements().begin(), a.elements().end(), b.elements().begin(), b.elements().end(),
                      [](const gfx::Path::Element& x, const gfx::Path::Element& y) {
                          return x.op == y.op && x.points[0] == y.points[0] && x.points[1] == y.points[1] &&
                                 x.points[2] == y.points[2];
                      });
}

// The blend of two premultiplied pixels, f/256 of the way from a to b, two channels at a time.
inline std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t even = (((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8) & 0x00FF00FF;
    const std::uint32_t odd =
        (((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080) & 0xFF00FF00;
    return even | odd;
}

// Narrows [from, to) to where a * x + b > 0 may hold (a pixel either side kept: the exact test stays per
// pixel).
inline void keepWherePositive(double a, double b, double& from, double& to) {
    if (a > 0)
        from = std::max(from, -b / a - 1);
    else if (a < 0)
        to = std::min(to, -b / a + 1);
    else if (!(b > 0))
        to = from;
}

// The largest integer at most v, for v well within the integers' range.
inline std::int64_t floorToInt(double v) {
    const auto t = std::int64_t(v);
    return double(t) > v ? t - 1 : t;
}

// How many of n cells are covered (each 0 or 1).
inline int countCovered(const std::uint8_t* cells, int n) {
    if (n == 8) {
        std::uint64_t word;
        std::memcpy(&word, cells, sizeof word);
        return int((word * 0x0101010101010101u) >> 56);
    }
    int count = 0;
    for (int k = 0; k < n; ++k)
        count += cells[k];
    return count;
}

// Points of a row whose four pixels are all of the source: n points from (x, y) on by (dx, dy), made into
// the row's pixels from at on.
struct SampleRun {
    std::int64_t x, y, dx, dy;
    int at, n;
};

} // namespace

// Held by Renderer::Projected, whose type has linkage: outside the anonymous namespace.
namespace resampling {

// The blend of the four source pixels around a point 16.16 fixed, with weights in 256ths: zero outside the
// source. The points are in the pixels of a drawing of width x height in which the source stands at
// (originX, originY), clear around it: a drawing that is all source has them 0 and its own size.
struct Sampler {
    const unsigned char* source;
    int sourceWidth, sourceHeight, stride;
    int originX, originY, width, height;

    std::uint32_t texel(int x, int y) const {
        if (x < 0 || y < 0 || x >= sourceWidth || y >= sourceHeight)
            return 0;
        return reinterpret_cast<const std::uint32_t*>(source + std::ptrdiff_t(y) * stride)[x];
    }
    bool covers(std::int64_t x, std::int64_t y) const {
        return x > -65536 && y > -65536 && x < std::int64_t(width) * 65536 &&
               y < std::int64_t(height) * 65536;
    }
    // Whether the four pixels around the point are all of the source.
    bool inside(std::int64_t x, std::int64_t y) const {
        const int x0 = int(x >> 16) - originX, y0 = int(y >> 16) - originY;
        return x0 >= 0 && y0 >= 0 && x0 + 1 < sourceWidth && y0 + 1 < sourceHeight;
    }
    // The blend where inside holds.
    std::uint32_t sampleInside(std::int64_t x, std::int64_t y) const {
        const int x0 = int(x >> 16) - originX, y0 = int(y >> 16) - originY;
        return blend(source + std::ptrdiff_t(y0) * stride + std::ptrdiff_t(x0) * 4, stride, fraction(x),
                     fraction(y));
    }
    // The pixels of a span of n points from (x, y) on by (dx, dy), its first and last points inside, into
    // out. With cells, a covered pixel is left clear and, with marks, one made opaque is covered in turn.
    void sampleSpan(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy, int n,
                    std::uint32_t* out, std::uint8_t* cells, bool marks) const {
        // Points relative to the source's first pixel: the whole part is then the pixel itself.
        x -= std::int64_t(originX) * 65536;
        y -= std::int64_t(originY) * 65536;
        const unsigned char* const data = source;
        const std::ptrdiff_t step = stride;
        auto one = [&](int k, std::int64_t px, std::int64_t py) {
            samplePoint(data, step, px, py, out + k, cells ? cells + k : nullptr, marks);
        };
        int k = 0;
#if defined(__SSE2__)
        // Four points at a time, with the sums of blend: their places and fractions in the four 32-bit lanes
        // of a register (the points are inside the source, so they fit), then the pixels two points at a
        // time, the left pixels of both side by side in one register and the right ones in another.
        if (n >= 4 && step < 32768) {
            const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), whole = _mm_set1_epi16(256);
            const auto dx32 = std::int32_t(dx), dy32 = std::int32_t(dy);
            const __m128i stepX = _mm_set_epi32(3 * dx32, 2 * dx32, dx32, 0),
                          stepY = _mm_set_epi32(3 * dy32, 2 * dy32, dy32, 0);
            // The weights (f, f, f, f) of the first point of a pair and those of the second, from lanes
            // holding the fractions.
            auto pairWeights = [](__m128i fractions, bool second) {
                const __m128i spread = second ? _mm_shuffle_epi32(fractions, _MM_SHUFFLE(3, 3, 2, 2))
                                              : _mm_shuffle_epi32(fractions, _MM_SHUFFLE(1, 1, 0, 0));
                return _mm_or_si128(spread, _mm_slli_epi32(spread, 16));
            };
            // The blend of two points: the upper pixel pairs at a and b, the lower ones a stride on.
            auto blendTwo = [&](const unsigned char* a, const unsigned char* b, __m128i fx, __m128i fy) {
                auto row = [&](const unsigned char* pa, const unsigned char* pb) {
                    // Left pixels of both points, then the right ones.
                    const __m128i both =
                        _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb)));
                    const __m128i left = _mm_unpacklo_epi8(both, zero), right = _mm_unpackhi_epi8(both, zero);
                    return _mm_srli_epi16(
                        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(whole, fx)),
                                                    _mm_mullo_epi16(right, fx)),
                                      half),
                        8);
                };
                const __m128i upper = row(a, b), lower = row(a + step, b + step);
                return _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(upper, _mm_sub_epi16(whole, fy)),
                                                _mm_mullo_epi16(lower, fy)),
                                  half),
                    8);
            };
            for (; k + 4 <= n; k += 4, x += 4 * dx, y += 4 * dy) {
                if (cells) {
                    std::uint32_t four;
                    std::memcpy(&four, cells + k, sizeof four);
                    if (four != 0) {
                        for (int m = 0; m < 4; ++m)
                            one(k + m, x + m * dx, y + m * dy);
                        continue;
                    }
                }
                alignas(16) std::int32_t offsets[4];
                __m128i fx, fy;
                placeFour(x, y, stepX, stepY, step, offsets, fx, fy);
                const __m128i first = blendTwo(data + offsets[0], data + offsets[1], pairWeights(fx, false),
                                               pairWeights(fy, false));
                const __m128i second = blendTwo(data + offsets[2], data + offsets[3], pairWeights(fx, true),
                                                pairWeights(fy, true));
                // Lanes of first: the channels of point 0, then point 1; of second, points 2 and 3.
                const __m128i pixels = _mm_packus_epi16(first, second);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pixels);
                if (cells && marks) {
                    const std::uint32_t four = opaqueOfFour(pixels);
                    std::memcpy(cells + k, &four, sizeof four);
                }
            }
        }
#endif
        for (; k < n; ++k, x += dx, y += dy)
            one(k, x, y);
    }
    // The pixels of runs of one row into row. With cells (the row's), a covered pixel is left clear and,
    // with marks, one made opaque is covered in turn.
    void sampleRuns(const SampleRun* runs, std::size_t count, std::uint32_t* row, std::uint8_t* cells,
                    bool marks) const {
#if defined(SARVIK_WIDE_REGISTERS)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide && stride < 32768) {
            sampleRunsWide(runs, count, row, cells, marks);
            return;
        }
#endif
        for (std::size_t r = 0; r < count; ++r) {
            const SampleRun& run = runs[r];
            sampleSpan(run.x, run.y, run.dx, run.dy, run.n, row + run.at, cells ? cells + run.at : nullptr,
                       marks);
        }
    }
#if defined(SARVIK_WIDE_REGISTERS)
    // The blend of four points, their pixels at the offsets (bytes from data), their fractions spread over
    // the channels of their pixels, each a point's fraction in the two 16-bit halves of a 32-bit lane: the
    // channels of points 0 and 1 in the low half of the result, of points 2 and 3 in the high half.
    __attribute__((target("avx2"))) static __m256i blendFour(const unsigned char* data, std::ptrdiff_t step,
                                                             const std::int32_t* offsets, __m256i fx,
                                                             __m256i fy) {
        const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128),
                      whole = _mm256_set1_epi16(256);
        fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i fxLeft = _mm256_sub_epi16(whole, fx), fyUpper = _mm256_sub_epi16(whole, fy);
        __m256i rows[2];
        for (int lower = 0; lower < 2; ++lower) {
            const unsigned char* at = data + lower * step;
            auto pair = [at](std::int32_t a, std::int32_t b) {
                return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + a)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + b)));
            };
            const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(offsets[0], offsets[1])),
                                                         pair(offsets[2], offsets[3]), 1);
            rows[lower] = _mm256_srli_epi16(
                _mm256_add_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(both, zero), fxLeft),
                                     _mm256_mullo_epi16(_mm256_unpackhi_epi8(both, zero), fx)),
                    half),
                8);
        }
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(rows[0], fyUpper),
                                                                   _mm256_mullo_epi16(rows[1], fy)),
                                                  half),
                                 8);
    }
    // sampleRuns with 256-bit registers, for processors that have them: the sums of sampleSpan's loop, four
    // points at a time, the two pairs of points in the two halves.
    __attribute__((target("avx2"))) void sampleRunsWide(const SampleRun* runs, std::size_t count,
                                                        std::uint32_t* row, std::uint8_t* cells,
                                                        bool marks) const {
        const unsigned char* const data = source;
        const std::ptrdiff_t step = stride;
        const __m128i counting = _mm_set_epi32(3, 2, 1, 0);
        const __m256i low8 = _mm256_set1_epi32(0xFFFF), rounding8 = _mm256_set1_epi32(128),
                      toBytes8 = _mm256_set1_epi32(int(4 | (std::uint32_t(step) << 16))),
                      opaque8 = _mm256_set1_epi32(int(0xFF000000u)),
                      counting8 = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        // Each point's fraction over the four channels of its pixel, for the first four points and the last.
        const __m256i spread = _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0),
                      spreadHigh = _mm256_set_epi32(7, 7, 6, 6, 5, 5, 4, 4);
        for (std::size_t r = 0; r < count; ++r) {
            const SampleRun& run = runs[r];
            // Points relative to the source's first pixel: the whole part is then the pixel itself. They are
            // inside the source, so they fit in 32 bits.
            std::int64_t x = run.x - std::int64_t(originX) * 65536, y = run.y - std::int64_t(originY) * 65536;
            const std::int64_t dx = run.dx, dy = run.dy;
            std::uint32_t* out = row + run.at;
            std::uint8_t* covered = cells ? cells + run.at : nullptr;
            const __m128i stepX = _mm_mullo_epi32(_mm_set1_epi32(std::int32_t(dx)), counting),
                          stepY = _mm_mullo_epi32(_mm_set1_epi32(std::int32_t(dy)), counting);
            const __m256i stepX8 = _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dx)), counting8),
                          stepY8 = _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dy)), counting8);
            int k = 0;
            // Eight points at a time: their places and fractions in the eight 32-bit lanes of a register,
            // then the pixels four points at a time, two pairs side by side.
            for (; k + 8 <= run.n; k += 8, x += 8 * dx, y += 8 * dy) {
                if (covered) {
                    std::uint64_t eight;
                    std::memcpy(&eight, covered + k, sizeof eight);
                    if (eight != 0)
                        break;
                }
                const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(x)), stepX8);
                const __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(y)), stepY8);
                const __m256i fx =
                    _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(xs, low8), rounding8), 8);
                const __m256i fy =
                    _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(ys, low8), rounding8), 8);
                alignas(32) std::int32_t offsets[8];
                _mm256_store_si256(
                    reinterpret_cast<__m256i*>(offsets),
                    _mm256_madd_epi16(
                        _mm256_or_si256(_mm256_srli_epi32(xs, 16), _mm256_andnot_si256(low8, ys)), toBytes8));
                const __m256i first = blendFour(data, step, offsets, _mm256_permutevar8x32_epi32(fx, spread),
                                                _mm256_permutevar8x32_epi32(fy, spread));
                const __m256i second =
                    blendFour(data, step, offsets + 4, _mm256_permutevar8x32_epi32(fx, spreadHigh),
                              _mm256_permutevar8x32_epi32(fy, spreadHigh));
                // The halves hold points 0 and 1 with 4 and 5, then 2 and 3 with 6 and 7.
                const __m256i pixels =
                    _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), pixels);
                if (covered && marks) {
                    const __m256i full = _mm256_cmpeq_epi32(_mm256_and_si256(pixels, opaque8), opaque8);
                    const __m256i bytes = _mm256_and_si256(
                        _mm256_packs_epi16(_mm256_packs_epi32(full, full), full), _mm256_set1_epi8(1));
                    const std::uint64_t eight = std::uint32_t(_mm256_extract_epi32(bytes, 0)) |
                                                std::uint64_t(std::uint32_t(_mm256_extract_epi32(bytes, 4)))
                                                    << 32;
                    std::memcpy(covered + k, &eight, sizeof eight);
                }
            }
            for (; k + 4 <= run.n; k += 4, x += 4 * dx, y += 4 * dy) {
                if (covered) {
                    std::uint32_t four;
                    std::memcpy(&four, covered + k, sizeof four);
                    if (four != 0)
                        break;
                }
                alignas(16) std::int32_t offsets[4];
                __m128i fx, fy;
                placeFour(x, y, stepX, stepY, step, offsets, fx, fy);
                const __m256i sum = blendFour(
                    data, step, offsets, _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(fx), spread),
                    _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(fy), spread));
                // Each half packs to its two pixels twice over: the first copy of each half.
                const __m128i pixels = _mm256_castsi256_si128(
                    _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), _MM_SHUFFLE(3, 1, 2, 0)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pixels);
                if (covered && marks) {
                    const std::uint32_t four = opaqueOfFour(pixels);
                    std::memcpy(covered + k, &four, sizeof four);
                }
            }
            for (; k < run.n; ++k, x += dx, y += dy)
                samplePoint(data, step, x, y, out + k, covered ? covered + k : nullptr, marks);
        }
    }
#endif
    // One point (relative to the source's first pixel, inside) into out, or out left clear where its cell
    // is covered; with marks, an opaque pixel covers its cell.
    static void samplePoint(const unsigned char* data, std::ptrdiff_t step, std::int64_t x, std::int64_t y,
                            std::uint32_t* out, std::uint8_t* cell, bool marks) {
        if (cell && *cell) {
            *out = 0;
            return;
        }
        *out = blend(data + std::ptrdiff_t(y >> 16) * step + std::ptrdiff_t(x >> 16) * 4, step, fraction(x),
                     fraction(y));
        if (cell && marks)
            *cell = *out >= 0xFF000000u;
    }
#if defined(__SSE2__)
    // For four points (relative to the source's first pixel, inside) from (x, y) on by the steps in the
    // lanes: the bytes from the source's first pixel to each one's pixel, and their fractions.
    static void placeFour(std::int64_t x, std::int64_t y, __m128i stepX, __m128i stepY, std::ptrdiff_t step,
                          std::int32_t* offsets, __m128i& fx, __m128i& fy) {
        const __m128i low = _mm_set1_epi32(0xFFFF), rounding = _mm_set1_epi32(128);
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(std::int32_t(x)), stepX);
        const __m128i ys = _mm_add_epi32(_mm_set1_epi32(std::int32_t(y)), stepY);
        fx = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(xs, low), rounding), 8);
        fy = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(ys, low), rounding), 8);
        // x0 * 4 + y0 * stride, from lanes holding x0 | y0 << 16.
        const __m128i toBytes = _mm_set1_epi32(int(4 | (std::uint32_t(step) << 16)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(offsets),
            _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(xs, 16), _mm_andnot_si128(low, ys)), toBytes));
    }
    // Four cells, one a byte: 1 for each of the four pixels that is opaque.
    static std::uint32_t opaqueOfFour(__m128i pixels) {
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        const __m128i full = _mm_cmpeq_epi32(_mm_and_si128(pixels, opaque), opaque);
        const __m128i bytes =
            _mm_and_si128(_mm_packs_epi16(_mm_packs_epi32(full, full), full), _mm_set1_epi8(1));
        return std::uint32_t(_mm_cvtsi128_si32(bytes));
    }
#endif
    // The weight in 256ths of the next pixel at a point's fraction.
    static std::uint32_t fraction(std::int64_t v) {
        return std::uint32_t(((v & 0xFFFF) + 128) >> 8);
    }
#if defined(__SSE2__)
    // The weights (256 - f, f) of two neighbours, each over its four channels.
    static __m128i weights(std::uint32_t f) {
        const __m128i pair = _mm_cvtsi32_si128(int((256 - f) | (f << 16)));
        return _mm_shuffle_epi32(_mm_unpacklo_epi16(pair, pair), _MM_SHUFFLE(1, 1, 0, 0));
    }
#endif
    // The blend of the pixel at top, its right neighbour and the two below them (stride bytes on).
    static std::uint32_t blend(const unsigned char* topLeft, std::ptrdiff_t stride, std::uint32_t fx,
                               std::uint32_t fy) {
        const auto* top = reinterpret_cast<const std::uint32_t*>(topLeft);
        const auto* bottom = reinterpret_cast<const std::uint32_t*>(topLeft + stride);
#if defined(__SSE2__)
        // The same sums as lerpPixel, every channel in a 16-bit lane: (a (256 - f) + b f + 128) >> 8 stays
        // below 65536, so the low halves of the products are exact. A pair of neighbours side by side in
        // one register, times the weights (256 - f, f) of their halves, the halves then added.
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
        const __m128i across = weights(fx);
        const __m128i upper = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero), across);
        const __m128i lower = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero), across);
        // The upper row's blend in the low half, the lower row's in the high half.
        const __m128i rows = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(upper, lower), _mm_unpackhi_epi64(upper, lower)), half),
            8);
        const __m128i down = _mm_mullo_epi16(rows, weights(fy));
        const __m128i sum =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(down, _mm_srli_si128(down, 8)), half), 8);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
#else
        return lerpPixel(lerpPixel(top[0], top[1], fx), lerpPixel(bottom[0], bottom[1], fx), fy);
#endif
    }
    std::uint32_t sample(std::int64_t x, std::int64_t y) const {
        if (inside(x, y))
            return sampleInside(x, y);
        const int x0 = int(x >> 16) - originX, y0 = int(y >> 16) - originY;
        const auto fx = std::uint32_t(((x & 0xFFFF) + 128) >> 8),
                   fy = std::uint32_t(((y & 0xFFFF) + 128) >> 8);
        return lerpPixel(lerpPixel(texel(x0, y0), texel(x0 + 1, y0), fx),
                         lerpPixel(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    }
};

} // namespace resampling

namespace {

using resampling::Sampler;

// Target pixels left out of a resampling, one byte each (non-zero: left out), and whether opaque pixels
// made are to be added.
struct Covered {
    std::uint8_t* cells;
    int stride;
    bool marks;
};

// A rectangle of whole device pixels.
struct PixelBox {
    int x1, y1, x2, y2;
};

// The smallest box that holds every pixel of the image surface that is not clear (empty when none is). Runs
// of pixels are compared with clear ones a run at a time; only the rows that widen the box are read pixel by
// pixel.
PixelBox inkedPixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    thread_local std::vector<std::uint32_t> clearPixels;
    if (clearPixels.size() < std::size_t(w))
        clearPixels.resize(std::size_t(w), 0);
    auto clear = [&](const std::uint32_t* pixels, int count) {
        return count <= 0 || std::memcmp(pixels, clearPixels.data(), std::size_t(count) * 4) == 0;
    };
    auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride); };
    int y1 = 0, y2 = h;
    while (y1 < h && clear(row(y1), w))
        ++y1;
    if (y1 == h)
        return {0, 0, 0, 0};
    while (clear(row(y2 - 1), w))
        --y2;
    int x1 = w, x2 = 0;
    for (int y = y1; y < y2; ++y) {
        const std::uint32_t* r = row(y);
        if (!clear(r, x1)) {
            int a = 0;
            while (r[a] == 0)
                ++a;
            x1 = a;
        }
        if (!clear(r + x2, w - x2)) {
            int b = w;
            while (r[b - 1] == 0)
                --b;
            x2 = b;
        }
    }
    return {x1, y1, x2, y2};
}

// A clear bitmap to draw in, of the thread's own: a view's drawing is made in one and then only its inked
// pixels are kept. The bitmaps are reused from one drawing to the next (still in the processor's caches),
// only what the last drawing inked being cleared again, and so is the surface over one when the next
// drawing has its size; a drawing made while another is (a view drawing another) takes the next one.
class ScratchDrawing {
public:
    ScratchDrawing(int width, int height) {
        thread_local std::vector<std::unique_ptr<Bitmap>> bitmaps;
        thread_local std::size_t inUse = 0;
        inUse_ = &inUse;
        if (bitmaps.size() <= inUse)
            bitmaps.push_back(std::make_unique<Bitmap>());
        bitmap_ = bitmaps[inUse++].get();
        Bitmap& b = *bitmap_;
        if (b.surface)
            cairo_surface_flush(b.surface);
        b.clear();
        if (b.surface && b.width == width && b.height == height) {
            // As a new surface over the pixels would be: changed outside the painting library.
            cairo_surface_mark_dirty(b.surface);
        } else {
            b.dropSurface();
            const std::size_t size = std::size_t(width) * std::size_t(height);
            if (b.pixels.size() < size)
                b.pixels.resize(size, 0);
            b.width = width;
            b.height = height;
            b.surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b.pixels.data()),
                                                            CAIRO_FORMAT_ARGB32, width, height, width * 4);
        }
        // Nothing known of the drawing yet: all of it is cleared after, unless it is looked at.
        b.dirty = {0, 0, width, height};
    }
    ~ScratchDrawing() {
        // A bitmap made for a large drawing is not kept.
        if (bitmap_->pixels.size() > LargestKept) {
            bitmap_->dropSurface();
            bitmap_->pixels = {};
            bitmap_->width = bitmap_->height = 0;
            bitmap_->dirty = {0, 0, 0, 0};
        }
        --*inUse_;
    }
    ScratchDrawing(const ScratchDrawing&) = delete;
    ScratchDrawing& operator=(const ScratchDrawing&) = delete;

    cairo_surface_t* surface() const { return bitmap_->surface; }
    // The drawing's surface, the caller's to keep, with the pixels under it: for a large drawing inked all
    // over (a picture filling the screen), which is then kept as drawn rather than copied into as much fresh
    // memory again; the next drawing takes a new bitmap. Null for any other drawing.
    cairo_surface_t* takeWholeDrawing(const PixelBox& ink) {
        Bitmap& b = *bitmap_;
        const std::size_t size = std::size_t(b.width) * std::size_t(b.height);
        if (size < SmallestTaken || b.pixels.size() != size || ink.x1 != 0 || ink.y1 != 0 || ink.x2 != b.width ||
            ink.y2 != b.height)
            return nullptr;
        static cairo_user_data_key_t pixelsKey;
        auto* pixels = new std::vector<std::uint32_t>(std::move(b.pixels));
        if (cairo_surface_set_user_data(b.surface, &pixelsKey, pixels, [](void* owned) {
                delete static_cast<std::vector<std::uint32_t>*>(owned);
            }) != CAIRO_STATUS_SUCCESS) {
            b.pixels = std::move(*pixels);
            delete pixels;
            return nullptr;
        }
        cairo_surface_t* taken = std::exchange(b.surface, nullptr);
        b.pixels = {};
        b.width = b.height = 0;
        b.dirty = {0, 0, 0, 0};
        return taken;
    }
    // The box of the pixels drawn that are not clear (empty when none is).
    PixelBox inked() {
        const PixelBox ink = inkedPixels(bitmap_->surface);
        bitmap_->dirty = ink;
        return ink;
    }

private:
    // The largest bitmap (in pixels) kept for the next drawing.
    static constexpr std::size_t LargestKept = std::size_t(1) << 20;
    // The smallest drawing (in pixels) whose bitmap takeWholeDrawing hands over.
    static constexpr std::size_t SmallestTaken = std::size_t(1) << 18;

    struct Bitmap {
        std::vector<std::uint32_t> pixels;
        // Of the surface over the pixels, and the stride of its rows in pixels.
        int width = 0, height = 0;
        cairo_surface_t* surface = nullptr;
        // Where the last drawing may have left pixels; clear elsewhere.
        PixelBox dirty{0, 0, 0, 0};
        Bitmap() = default;
        Bitmap(const Bitmap&) = delete;
        Bitmap& operator=(const Bitmap&) = delete;
        ~Bitmap() { dropSurface(); }
        void dropSurface() {
            if (surface)
                cairo_surface_destroy(surface);
            surface = nullptr;
        }
        void clear() {
            for (int y = dirty.y1; y < dirty.y2; ++y)
                std::fill_n(pixels.data() + std::ptrdiff_t(y) * width + dirty.x1, dirty.x2 - dirty.x1, 0u);
            dirty = {0, 0, 0, 0};
        }
    };
    Bitmap* bitmap_ = nullptr;
    std::size_t* inUse_ = nullptr;
};

// Drawings at least this large (in pixels) are first made on a single pixel, for a kind of view not yet seen
// drawing something of its own, to learn whether the view draws anything before a clear bitmap of its size is
// taken for it: the containers that fill the screen (the window, the screens' root views, scroll views) draw
// nothing, yet each left a whole screen of pixels to be cleared again for the next drawing. A view that does
// draw is so asked twice at most once for its kind.
constexpr std::size_t SmallestProbed = std::size_t(1) << 18;

// Has the view draw `extent` of its bounds onto the surface, whose first pixel is the drawing's pixel (left,
// top); calledBase tells after whether it drew nothing of its own.
void drawView(cairo_surface_t* surface, View& view, const View::Presentation& p, double scale,
              const Rect& extent, int left, int top, bool& calledBase) {
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -left, -top);
    {
        gfx::Context context(cr);
        context.scale(scale, scale);
        context.translate(-p.bounds.x(), -p.bounds.y());
        calledBase = false;
        view.drawRect(context, extent);
    }
    cairo_destroy(cr);
}

// True when the view, asked to draw on a single pixel placed as the first of its `width` by `height` drawing,
// drew nothing of its own (it called the base drawing).
bool drawsNothingOfItsOwn(View& view, const View::Presentation& p, double scale, const Rect& extent, int left,
                          int top, int width, int height, bool& calledBase) {
    if (std::size_t(width) * std::size_t(height) < SmallestProbed)
        return false;
    thread_local std::unordered_set<std::type_index> drawingKinds;
    const std::type_index kind(typeid(view));
    if (drawingKinds.count(kind))
        return false;
    thread_local const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> pixel(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), &cairo_surface_destroy);
    drawView(pixel.get(), view, p, scale, extent, left, top, calledBase);
    if (calledBase)
        return true;
    drawingKinds.insert(kind);
    return false;
}

// The rectangles (apart from one another) of the context's clip in device pixels, when it is made of whole
// pixels: a pixel it keeps is then painted whole.
std::optional<std::vector<PixelBox>> wholePixelClip(cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    std::optional<std::vector<PixelBox>> boxes;
    if (list->status == CAIRO_STATUS_SUCCESS) {
        boxes.emplace();
        for (int i = 0; boxes && i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            if (std::floor(r.x) != r.x || std::floor(r.y) != r.y || std::floor(r.width) != r.width ||
                std::floor(r.height) != r.height)
                boxes.reset();
            else
                boxes->push_back({int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height)});
        }
    }
    cairo_rectangle_list_destroy(list);
    return boxes;
}

// A premultiplied pixel painted over another, rounded as the painting library does (each channel of the
// pixel below times 255 - alpha, divided by 255 with rounding, plus the pixel above, at most 255).
inline std::uint32_t over(std::uint32_t above, std::uint32_t below) {
    const std::uint32_t alpha = 255 - (above >> 24);
    auto channels = [alpha](std::uint32_t x, std::uint32_t y) {
        std::uint32_t t = (x & 0x00FF00FF) * alpha + 0x00800080;
        t = ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        t += y & 0x00FF00FF;
        t |= 0x10000100 - ((t >> 8) & 0x00FF00FF);
        return t & 0x00FF00FF;
    };
    return channels(below, above) | (channels(below >> 8, above >> 8) << 8);
}

// The pixels of a context's target, for painting into them directly: where the target is an image of
// premultiplied pixels on whole device pixels, the operator paints over and the clip is made of whole pixels.
struct DirectTarget {
    unsigned char* data = nullptr;
    int stride = 0;
    // The device pixel of the target's first pixel, negated.
    int dx = 0, dy = 0;
    // The clip's rectangles in device pixels, apart from one another, within the target.
    std::vector<PixelBox> clip;

    static std::optional<DirectTarget> of(cairo_t* cr) {
        if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
            return std::nullopt;
        cairo_surface_t* target = cairo_get_group_target(cr);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
            return std::nullopt;
        double offsetX, offsetY, scaleX, scaleY;
        cairo_surface_get_device_offset(target, &offsetX, &offsetY);
        cairo_surface_get_device_scale(target, &scaleX, &scaleY);
        if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY))
            return std::nullopt;
        std::optional<std::vector<PixelBox>> clip = wholePixelClip(cr);
        if (!clip)
            return std::nullopt;
        DirectTarget d;
        d.dx = int(offsetX);
        d.dy = int(offsetY);
        const int left = -d.dx, top = -d.dy, right = cairo_image_surface_get_width(target) - d.dx,
                  bottom = cairo_image_surface_get_height(target) - d.dy;
        for (const PixelBox& r : *clip) {
            const PixelBox box{std::max(r.x1, left), std::max(r.y1, top), std::min(r.x2, right), std::min(r.y2, bottom)};
            if (box.x1 < box.x2 && box.y1 < box.y2)
                d.clip.push_back(box);
        }
        cairo_surface_flush(target);
        d.data = cairo_image_surface_get_data(target);
        d.stride = cairo_image_surface_get_stride(target);
        return d;
    }

    // Paints rows of a picture (premultiplied, width pixels a row, [first, last) of each row written) at
    // full opacity, its top-left pixel at device pixel (x, y), with the painting library's rounding.
    void paintOver(const std::uint32_t* pixels, int x, int y, int width, int rows, const int* first,
                   const int* last) const {
        for (const PixelBox& box : clip) {
            const int x1 = std::max(box.x1, x), x2 = std::min(box.x2, x + width);
            const int y1 = std::max(box.y1, y), y2 = std::min(box.y2, y + rows);
            for (int row = y1; row < y2; ++row) {
                const int j = row - y;
                const int from = std::max(x1, x + first[j]), to = std::min(x2, x + last[j]);
                const std::uint32_t* above = pixels + std::ptrdiff_t(j) * width - x;
                auto* below = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row + dy) * stride) + dx;
                paintRowOver(above, below, from, to);
            }
        }
    }

    // Paints the box of a picture (premultiplied, stride bytes a row) at full opacity, the picture's
    // top-left pixel at device pixel (x, y), with the painting library's rounding.
    void paintBoxOver(const unsigned char* pixels, int pixelStride, int x, int y, const PixelBox& box) const {
        for (const PixelBox& c : clip) {
            const int x1 = std::max(c.x1, x + box.x1), x2 = std::min(c.x2, x + box.x2);
            const int y1 = std::max(c.y1, y + box.y1), y2 = std::min(c.y2, y + box.y2);
            if (x1 >= x2)
                continue;
            for (int row = y1; row < y2; ++row) {
                const std::uint32_t* above =
                    reinterpret_cast<const std::uint32_t*>(pixels + std::ptrdiff_t(row - y) * pixelStride) -
                    x;
                auto* below = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row + dy) * stride) + dx;
                paintRowOver(above, below, x1, x2);
            }
        }
    }

    static void paintRowOver(const std::uint32_t* above, std::uint32_t* below, int from, int to) {
        int k = from;
#if defined(SARVIK_WIDE_REGISTERS)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide)
            k = paintRowOverWide(above, below, from, to);
#endif
#if defined(__SSE2__)
        // Four pixels at a time: the same sums in 16-bit lanes, (t * 257) >> 16 being (t + (t >> 8)) >> 8 for
        // t below 65536.
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), scale = _mm_set1_epi16(0x101);
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        auto blend = [&](__m128i sourceHalf, __m128i targetHalf, __m128i inverseHalf) {
            __m128i alpha = _mm_shufflelo_epi16(inverseHalf, _MM_SHUFFLE(3, 3, 3, 3));
            alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i product = _mm_add_epi16(_mm_mullo_epi16(targetHalf, alpha), half);
            return _mm_adds_epu8(_mm_mulhi_epu16(product, scale), sourceHalf);
        };
        for (; k + 4 <= to; k += 4) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(source, opaque), opaque)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(below + k), source);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xFFFF)
                continue;
            const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + k));
            // 255 - alpha of each source pixel, in the four lanes of its channels.
            const __m128i inverse = _mm_xor_si128(source, _mm_set1_epi32(-1));
            const __m128i low = blend(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(target, zero),
                                      _mm_unpacklo_epi8(inverse, zero));
            const __m128i high = blend(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(target, zero),
                                       _mm_unpackhi_epi8(inverse, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + k), _mm_packus_epi16(low, high));
        }
#endif
        for (; k < to; ++k) {
            const std::uint32_t value = above[k];
            if (value >= 0xFF000000u)
                below[k] = value;
            else if (value != 0)
                below[k] = over(value, below[k]);
        }
    }
#if defined(SARVIK_WIDE_REGISTERS)
    // The blend of paintRowOver on the channels of four pixels in 16-bit lanes, twice over.
    __attribute__((target("avx2"))) static __m256i blendWide(__m256i sourceHalf, __m256i targetHalf,
                                                             __m256i inverseHalf) {
        __m256i alpha = _mm256_shufflelo_epi16(inverseHalf, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
        const __m256i product =
            _mm256_add_epi16(_mm256_mullo_epi16(targetHalf, alpha), _mm256_set1_epi16(0x80));
        return _mm256_adds_epu8(_mm256_mulhi_epu16(product, _mm256_set1_epi16(0x101)), sourceHalf);
    }
    // paintRowOver's sums eight pixels at a time with 256-bit registers, for processors that have them; the
    // pixels from the one returned on are left to be painted.
    __attribute__((target("avx2"))) static int paintRowOverWide(const std::uint32_t* above,
                                                                std::uint32_t* below, int from, int to) {
        const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(int(0xFF000000u));
        int k = from;
        for (; k + 8 <= to; k += 8) {
            const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + k));
            if (_mm256_testz_si256(source, source))
                continue;
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(source, opaque), opaque)) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + k), source);
                continue;
            }
            const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + k));
            const __m256i inverse = _mm256_xor_si256(source, _mm256_set1_epi32(-1));
            const __m256i low =
                blendWide(_mm256_unpacklo_epi8(source, zero), _mm256_unpacklo_epi8(target, zero),
                          _mm256_unpacklo_epi8(inverse, zero));
            const __m256i high =
                blendWide(_mm256_unpackhi_epi8(source, zero), _mm256_unpackhi_epi8(target, zero),
                          _mm256_unpackhi_epi8(inverse, zero));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + k), _mm256_packus_epi16(low, high));
        }
        return k;
    }
#endif
};

// The pixel the painting library fills with for an opaque colour, asked of it once a colour.
std::uint32_t opaquePixel(const Color& color) {
    thread_local std::vector<std::pair<Color::RGBA, std::uint32_t>> known;
    const Color::RGBA c = color.rgba();
    for (const auto& [rgba, pixel] : known)
        if (rgba.red == c.red && rgba.green == c.green && rgba.blue == c.blue && rgba.alpha == c.alpha)
            return pixel;
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(one);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(one);
    std::uint32_t pixel;
    std::memcpy(&pixel, cairo_image_surface_get_data(one), sizeof pixel);
    cairo_surface_destroy(one);
    if (known.size() >= 16)
        known.erase(known.begin());
    known.emplace_back(c, pixel);
    return pixel;
}

// Two channels (in the even bytes) of a pixel times a coverage, rounded as the painting library's fills.
inline std::uint32_t coverTwo(std::uint32_t x, std::uint32_t a) {
    const std::uint32_t t = (x & 0x00FF00FF) * a + 0x007F007F;
    return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}
// Two pairs of channels added, each at most 255.
inline std::uint32_t addTwo(std::uint32_t x, std::uint32_t y) {
    std::uint32_t t = x + y;
    t |= 0x01000100 - ((t >> 8) & 0x00FF00FF);
    return t & 0x00FF00FF;
}

// Paints whole-pixel rows of an opaque pixel over a target with a coverage of 0 to 255 a pixel, as the
// painting library's fills do on pixels their edges split.
void coverPixels(std::uint32_t* row, int from, int to, std::uint32_t pixel, std::uint32_t a) {
    if (a == 0)
        return;
    if (a == 255) {
        std::fill(row + from, row + to, pixel);
        return;
    }
    const std::uint32_t rest = 255 - a, low = coverTwo(pixel, a), high = coverTwo(pixel >> 8, a);
    for (int x = from; x < to; ++x) {
        const std::uint32_t d = row[x];
        row[x] = addTwo(low, coverTwo(d, rest)) | (addTwo(high, coverTwo(d >> 8, rest)) << 8);
    }
}

// Writes n pixels of a row past the processor's caches, from a row of pixels or, where from is null, one
// pixel again and again: for pixels of a frame that nothing reads again while the frame is painted.
void streamPixels(std::uint32_t* to, const std::uint32_t* from, std::uint32_t pixel, int n) {
    int k = 0;
#if defined(__SSE2__)
    for (; k < n && (reinterpret_cast<std::uintptr_t>(to + k) & 15) != 0; ++k)
        to[k] = from ? from[k] : pixel;
    const __m128i repeated = _mm_set1_epi32(int(pixel));
    for (; k + 4 <= n; k += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + k),
                         from ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)) : repeated);
#endif
    for (; k < n; ++k)
        to[k] = from ? from[k] : pixel;
}

// A view's kept drawing where it lands one to one on device pixels: its pixels, the device pixel of its
// first one and the box of them that is inked (empty when none is).
struct KeptPixels {
    const unsigned char* data = nullptr;
    int stride = 0;
    int x = 0, y = 0;
    PixelBox box{0, 0, 0, 0};
};

// Fills a view's bounds with an opaque colour straight into the target's pixels, to the byte as the painting
// library fills that rectangle (its corners to 1/256 of a pixel, a pixel an edge splits covered by its
// share), where the context allows: painting over, no turn or skew, an image target on whole device pixels
// and a clip of one rectangle of whole pixels. False (nothing painted) elsewhere.
// With over (the view paints nothing over its background but that drawing), a drawing that lies within
// the pixels the colour covers whole is painted over it in the same pass, and the pixels are written past
// the caches; overPainted tells whether it was.
bool fillOpaqueBounds(cairo_t* cr, const Rect& local, const Color& color, const KeptPixels* over,
                      bool& overPainted) {
    overPainted = false;
    if (color.alpha() < 1 || cairo_get_antialias(cr) != CAIRO_ANTIALIAS_DEFAULT)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0))
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    double offsetX, offsetY;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (offsetX != 0 || offsetY != 0)
        return false;
    std::optional<DirectTarget> direct = DirectTarget::of(cr);
    if (!direct || direct->clip.size() > 1)
        return false;
    // The rectangle's corners as the painting library places them: the first one in 1/256 of a pixel, the
    // other one its width and height on, each in 1/256 of a pixel.
    const double x0 = m.x0, y0 = m.y0, w = m.xx * local.width(), h = m.yy * local.height();
    constexpr double Largest = 1 << 22;
    if (!(std::abs(x0) < Largest && std::abs(y0) < Largest && w < Largest && h < Largest))
        return false;
    const auto fixed = [](double v) { return std::int64_t(std::lrint(v * 256)); };
    std::int64_t left = fixed(x0), top = fixed(y0);
    std::int64_t right = left + fixed(w), bottom = top + fixed(h);
    if (direct->clip.empty())
        return true;
    const PixelBox& c = direct->clip.front();
    left = std::max(left, std::int64_t(c.x1) * 256);
    top = std::max(top, std::int64_t(c.y1) * 256);
    right = std::min(right, std::int64_t(c.x2) * 256);
    bottom = std::min(bottom, std::int64_t(c.y2) * 256);
    if (left >= right || top >= bottom)
        return true;
    const std::uint32_t pixel = opaquePixel(color);
    // The columns and rows the colour covers whole.
    const auto wholeX1 = int((left + 255) >> 8), wholeX2 = int(right >> 8);
    const auto wholeY1 = int((top + 255) >> 8), wholeY2 = int(bottom >> 8);
    const bool drawn = over && over->box.x1 < over->box.x2 && over->box.y1 < over->box.y2;
    const PixelBox ink = drawn ? PixelBox{over->x + over->box.x1, over->y + over->box.y1,
                                          over->x + over->box.x2, over->y + over->box.y2}
                               : PixelBox{0, 0, 0, 0};
    const bool streamed =
        over &&
        (!drawn || (ink.x1 >= wholeX1 && ink.x2 <= wholeX2 && ink.y1 >= wholeY1 && ink.y2 <= wholeY2));
    thread_local std::vector<std::uint32_t> rowPixels;
    if (streamed && drawn && rowPixels.size() < std::size_t(wholeX2 - wholeX1))
        rowPixels.resize(std::size_t(wholeX2 - wholeX1));
    // One row of pixels at a coverage of 0 to 256 across the rectangle's columns.
    auto row = [&](std::int64_t y, std::uint32_t coverage) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(direct->data + std::ptrdiff_t(y) * direct->stride);
        auto x1 = int(left >> 8), x2 = int(right >> 8);
        const auto leftPart = std::uint32_t(left & 255), rightPart = std::uint32_t(right & 255);
        if (x2 > x1) {
            if (leftPart != 0) {
                coverPixels(pixels, x1, x1 + 1, pixel, coverage * (256 - leftPart) >> 8);
                ++x1;
            }
            if (x2 > x1 && coverage == 256 && streamed) {
                if (y >= ink.y1 && y < ink.y2) {
                    // The drawing's row over the colour, made in a row of the thread's own, then written.
                    std::uint32_t* made = rowPixels.data() - x1;
                    std::fill(made + x1, made + x2, pixel);
                    auto* above = reinterpret_cast<const std::uint32_t*>(
                                      over->data + std::ptrdiff_t(y - over->y) * over->stride) -
                                  over->x;
                    DirectTarget::paintRowOver(above, made, ink.x1, ink.x2);
                    streamPixels(pixels + x1, made + x1, pixel, x2 - x1);
                } else {
                    streamPixels(pixels + x1, nullptr, pixel, x2 - x1);
                }
            } else if (x2 > x1) {
                coverPixels(pixels, x1, x2, pixel, coverage - (coverage >> 8));
            }
            if (rightPart != 0)
                coverPixels(pixels, x2, x2 + 1, pixel, coverage * rightPart >> 8);
        } else {
            coverPixels(pixels, x2, x2 + 1, pixel, coverage * std::uint32_t(right - left) >> 8);
        }
    };
    cairo_surface_flush(target);
    std::int64_t y1 = top >> 8;
    const std::int64_t y2 = bottom >> 8;
    const auto topPart = std::uint32_t(top & 255), bottomPart = std::uint32_t(bottom & 255);
    if (y2 > y1) {
        if (topPart != 0)
            row(y1++, 256 - topPart);
        for (std::int64_t y = y1; y < y2; ++y)
            row(y, 256);
        if (bottomPart != 0)
            row(y2, bottomPart);
    } else {
        row(y1, std::uint32_t(bottom - top));
    }
#if defined(__SSE2__)
    if (streamed)
        _mm_sfence();
#endif
    cairo_surface_mark_dirty(target);
    overPainted = streamed;
    return true;
}

// Fills the target (premultiplied ARGB pixels) by sampling the source bilinearly where the map sends each
// target pixel's centre; what falls outside the source stays clear. The map is applied in double precision
// (the perspective terms are too small for the 16.16 fixed point of the usual resamplers) at the ends of
// short spans of a row and followed linearly between them, as perspective texturing does; each row visits
// only the span whose centres can land in the source, [rowFirst, rowLast) of each row, and writes all of
// it (clear where nothing lands): nothing else of the target is written. Covered pixels (cells of the
// target's size) are left clear; with marks, those made opaque are covered in turn. Only the rows
// [rowBegin, rowEnd) are made, into target, rowFirst, rowLast and cells from their first entries on.
void resampleProjected(const Sampler& sampler, std::uint32_t* target, int tw, int rowBegin, int rowEnd,
                       int targetStride, const gfx::Homography& map, const Covered& covered, int* rowFirst,
                       int* rowLast) {
    constexpr int Span = 8;
    const auto& h = map.h;
    const int sw = sampler.width, sh = sampler.height;
    // The source point of a target point, 16.16 fixed, with the pixel centres at half units.
    auto sourceAt = [&h](double px, double py, std::int64_t& x, std::int64_t& y) {
        const double w = h[6] * px + h[7] * py + h[8];
        if (!(w > 1e-9))
            return false;
        const double sx = (h[0] * px + h[1] * py + h[2]) / w - 0.5;
        const double sy = (h[3] * px + h[4] * py + h[5]) / w - 0.5;
        if (!(std::abs(sx) < 1e6 && std::abs(sy) < 1e6))
            return false;
        x = floorToInt(sx * 65536);
        y = floorToInt(sy * 65536);
        return true;
    };
    // The runs of a row that sample inside the source, made once the row's spans are known.
    thread_local std::vector<SampleRun> runs;
    for (int j = rowBegin; j < rowEnd; ++j) {
        std::uint32_t* row = target + std::ptrdiff_t(j - rowBegin) * targetStride;
        rowFirst[j - rowBegin] = rowLast[j - rowBegin] = 0;
        const double py = j + 0.5;
        // With w > 0: -1 < sx < sw is -w/2 < X < (sw + 1/2) w, and the same for y.
        const double bx = h[1] * py + h[2], by = h[4] * py + h[5], bw = h[7] * py + h[8];
        double from = 0, to = tw;
        keepWherePositive(h[6], bw - 1e-9, from, to);
        keepWherePositive(h[0] + 0.5 * h[6], bx + 0.5 * bw, from, to);
        keepWherePositive((sw + 0.5) * h[6] - h[0], (sw + 0.5) * bw - bx, from, to);
        keepWherePositive(h[3] + 0.5 * h[6], by + 0.5 * bw, from, to);
        keepWherePositive((sh + 0.5) * h[6] - h[3], (sh + 0.5) * bw - by, from, to);
        if (!(from < to))
            continue;
        const int first = std::max(0, int(std::floor(from - 0.5))),
                  last = std::min(tw, int(std::ceil(to - 0.5)) + 1);
        if (first >= last)
            continue;
        rowFirst[j - rowBegin] = first;
        rowLast[j - rowBegin] = last;
        runs.clear();
        std::uint8_t* cells =
            covered.cells ? covered.cells + std::ptrdiff_t(j - rowBegin) * covered.stride : nullptr;
        auto put = [&](int k, std::int64_t x, std::int64_t y) {
            if ((cells && cells[k]) || !sampler.covers(x, y)) {
                row[k] = 0;
                return;
            }
            const std::uint32_t value = sampler.sample(x, y);
            row[k] = value;
            if (cells && covered.marks && value >= 0xFF000000u)
                cells[k] = 1;
        };
        // The end of a span is where the next one starts, once known: a span that nearer layers hide
        // wholly is cleared without finding where it lands.
        std::int64_t x = 0, y = 0;
        bool startFound = false, startKnown = false;
        for (int i = first; i < last; i += Span) {
            const int end = std::min(last, i + Span), n = end - i;
            if (cells && countCovered(cells + i, n) == n) {
                std::fill(row + i, row + end, 0u);
                startKnown = false;
                continue;
            }
            if (!startKnown)
                startFound = sourceAt(i + 0.5, py, x, y);
            std::int64_t xEnd = 0, yEnd = 0;
            const bool endFound = sourceAt(end + 0.5, py, xEnd, yEnd);
            if (startFound && endFound) {
                // A whole span divides by a constant, which the compiler turns into shifts.
                const std::int64_t dx = n == Span ? (xEnd - x) / Span : (xEnd - x) / n,
                                   dy = n == Span ? (yEnd - y) / Span : (yEnd - y) / n;
                // Along the span the points move one way: those whose four pixels are all of the source
                // make one run, [inFrom, inTo), sampled without a look at the source's edges.
                int inFrom = 0, inTo = n;
                while (inFrom < n && !sampler.inside(x + inFrom * dx, y + inFrom * dy))
                    ++inFrom;
                while (inTo > inFrom && !sampler.inside(x + (inTo - 1) * dx, y + (inTo - 1) * dy))
                    --inTo;
                for (int k = 0; k < inFrom; ++k)
                    put(i + k, x + k * dx, y + k * dy);
                if (inFrom < inTo)
                    runs.push_back({x + inFrom * dx, y + inFrom * dy, dx, dy, i + inFrom, inTo - inFrom});
                for (int k = inTo; k < n; ++k)
                    put(i + k, x + k * dx, y + k * dy);
            } else {
                std::int64_t sx, sy;
                for (int k = i; k < end; ++k) {
                    if (sourceAt(k + 0.5, py, sx, sy))
                        put(k, sx, sy);
                    else
                        row[k] = 0;
                }
            }
            x = xEnd;
            y = yEnd;
            startFound = endFound;
            startKnown = true;
        }
        sampler.sampleRuns(runs.data(), runs.size(), row, cells, covered.marks);
    }
}

} // namespace

namespace {

// The scale a view's drawing is made at: a view shown much smaller than its size (a zoomed-out picture) is
// drawn at the size it shows at, so that its drawing lands about one to one on the device rather than being
// filtered down at every frame.
double drawingScale(cairo_t* cr, double scale) {
    cairo_matrix_t shown;
    cairo_get_matrix(cr, &shown);
    double onDevice = std::sqrt(std::abs(shown.xx * shown.yy - shown.xy * shown.yx));
    return onDevice > 0 && onDevice < scale * 0.75 ? onDevice : scale;
}

} // namespace

void Renderer::paintContent(cairo_t* cr, View& view, const View::Presentation& p, double scale) {
    if (!view.drawsContent_ || p.bounds.isEmpty())
        return;
    scale = drawingScale(cr, scale);
    cairo_surface_t* surface = contentSurface(view, p, scale);
    if (!surface)
        return;
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    // A cache that lands one to one on device pixels is put on whole pixels: a plain copy, where a fraction
    // of a pixel would filter every pixel of it.
    const View::ContentCache& cache = *view.content_;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && m.xy == 0 && m.yx == 0) {
        // One to one, only the pixels that are not clear change anything: a box of whole pixels of them,
        // painted straight into the target's pixels where it allows.
        if (cache.inkX1 < cache.inkX2 && cache.inkY1 < cache.inkY2) {
            if (std::optional<DirectTarget> target = DirectTarget::of(cr)) {
                cairo_surface_flush(surface);
                target->paintBoxOver(cairo_image_surface_get_data(surface),
                                     cairo_image_surface_get_stride(surface),
                                     int(std::round(m.x0)) + cache.left, int(std::round(m.y0)) + cache.top,
                                     {cache.inkX1, cache.inkY1, cache.inkX2, cache.inkY2});
                cairo_surface_mark_dirty(cairo_get_group_target(cr));
            } else {
                cairo_translate(cr, std::round(m.x0) - m.x0, std::round(m.y0) - m.y0);
                cairo_set_source_surface(cr, surface, cache.left, cache.top);
                cairo_rectangle(cr, cache.left + cache.inkX1, cache.top + cache.inkY1,
                                cache.inkX2 - cache.inkX1, cache.inkY2 - cache.inkY1);
                cairo_fill(cr);
            }
        }
    } else {
        cairo_set_source_surface(cr, surface, cache.left, cache.top);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

cairo_surface_t* Renderer::contentSurface(View& view, const View::Presentation& p, double scale) {
    View::ContentCache& cache = *view.content_;
    bool& drawsContent = view.drawsContent_;
    bool& calledBase = view.drawRectCalledBase_;
    if (!drawsContent || p.bounds.isEmpty())
        return nullptr;
    int pw = int(std::ceil(p.bounds.width() * scale)), ph = int(std::ceil(p.bounds.height() * scale));
    if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384)
        return nullptr;
    // The pixels of the bounds that the view draws in, with one to spare each side (antialiased edges).
    Rect extent = cache.extent ? cache.extent(p.bounds).intersection(p.bounds) : p.bounds;
    if (extent.isEmpty()) {
        if (cache.surface) {
            cairo_surface_destroy(cache.surface);
            cache.surface = nullptr;
        }
        return nullptr;
    }
    int left = std::clamp(int(std::floor((extent.minX() - p.bounds.x()) * scale)) - 1, 0, pw);
    int top = std::clamp(int(std::floor((extent.minY() - p.bounds.y()) * scale)) - 1, 0, ph);
    int right = std::clamp(int(std::ceil((extent.maxX() - p.bounds.x()) * scale)) + 1, left, pw);
    int bottom = std::clamp(int(std::ceil((extent.maxY() - p.bounds.y()) * scale)) + 1, top, ph);
    int cw = right - left, ch = bottom - top;
    if (cw <= 0 || ch <= 0)
        return nullptr;
    if (cache.dirty || !cache.surface || cache.areaWidth != cw || cache.areaHeight != ch ||
        cache.areaLeft != left || cache.areaTop != top || std::abs(cache.scale - scale) > 1e-9 * scale) {
        cache.areaLeft = left;
        cache.areaTop = top;
        cache.areaWidth = cw;
        cache.areaHeight = ch;
        cache.scale = scale;
        cache.dirty = false;
        cache.window = view.window_;
        cache.tint = view.tintColor();
        // The view draws nothing of its own: no cache to keep.
        auto keepNothing = [&]() -> cairo_surface_t* {
            drawsContent = false;
            if (cache.surface)
                cairo_surface_destroy(cache.surface);
            cache.surface = nullptr;
            cache.inkX1 = cache.inkY1 = cache.inkX2 = cache.inkY2 = 0;
            return nullptr;
        };
        if (drawsNothingOfItsOwn(view, p, scale, extent, left, top, cw, ch, calledBase))
            return keepNothing();
        ScratchDrawing scratch(cw, ch);
        drawView(scratch.surface(), view, p, scale, extent, left, top, calledBase);
        if (calledBase)
            return keepNothing();
        const PixelBox ink = scratch.inked();
        if (cairo_surface_t* whole = scratch.takeWholeDrawing(ink)) {
            if (cache.surface)
                cairo_surface_destroy(cache.surface);
            cache.surface = whole;
            cache.width = cw;
            cache.height = ch;
            cache.left = cache.areaLeft;
            cache.top = cache.areaTop;
            cache.inkX1 = cache.inkY1 = 0;
            cache.inkX2 = cw;
            cache.inkY2 = ch;
        } else {
            keepInkedPixels(cache, scratch.surface(), ink.x1, ink.y1, ink.x2, ink.y2);
        }
    }
    return cache.surface;
}

cairo_surface_t* uninitialisedSurface(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow)
                                                unsigned char[std::size_t(stride) * std::size_t(height)]);
    if (!pixels)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32, width, height, stride);
    static cairo_user_data_key_t pixelsKey;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &pixelsKey, pixels.get(), [](void* owned) {
            delete[] static_cast<unsigned char*>(owned);
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    pixels.release();
    return surface;
}

void Renderer::keepInkedPixels(View::ContentCache& cache, cairo_surface_t* drawn, int x1, int y1, int x2, int y2) {
    // Only the box of inked pixels is kept (a clear pixel where nothing was drawn).
    const PixelBox ink{x1, y1, x2, y2};
    const bool empty = ink.x1 >= ink.x2 || ink.y1 >= ink.y2;
    const int w = empty ? 1 : ink.x2 - ink.x1, h = empty ? 1 : ink.y2 - ink.y1;
    // A drawing of the size kept before is compared with it row by row and only rows that differ are
    // written: a view drawn again as it was (most are) leaves its kept pixels untouched.
    const bool sameSize = cache.surface && cache.width == w && cache.height == h;
    if (!sameSize) {
        if (cache.surface)
            cairo_surface_destroy(cache.surface);
        // Every row of a new copy is written whole below (or its one pixel when nothing was inked).
        cache.surface = uninitialisedSurface(w, h);
        if (!cache.surface)
            cache.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cache.width = w;
        cache.height = h;
    }
    cairo_surface_flush(cache.surface);
    unsigned char* data = cairo_image_surface_get_data(cache.surface);
    const int stride = cairo_image_surface_get_stride(cache.surface);
    if (empty) {
        std::memset(data, 0, 4);
        cache.left = cache.areaLeft;
        cache.top = cache.areaTop;
        cache.inkX1 = cache.inkY1 = cache.inkX2 = cache.inkY2 = 0;
    } else {
        const unsigned char* from = cairo_image_surface_get_data(drawn);
        const int fromStride = cairo_image_surface_get_stride(drawn);
        for (int y = 0; y < h; ++y) {
            unsigned char* to = data + std::ptrdiff_t(y) * stride;
            const unsigned char* row =
                from + std::ptrdiff_t(ink.y1 + y) * fromStride + std::ptrdiff_t(ink.x1) * 4;
            if (!sameSize || std::memcmp(to, row, std::size_t(w) * 4) != 0)
                std::memcpy(to, row, std::size_t(w) * 4);
        }
        cache.left = cache.areaLeft + ink.x1;
        cache.top = cache.areaTop + ink.y1;
        cache.inkX1 = cache.inkY1 = 0;
        cache.inkX2 = w;
        cache.inkY2 = h;
    }
    cairo_surface_mark_dirty(cache.surface);
}

bool Renderer::showsOnlyContent(const View& view, const View::Presentation& p) {
    const Layer& layer = view.layer_;
    if ((p.backgroundColor && p.backgroundColor->alpha() > 0) || layer.contents_ || layer.maskPath_ ||
        layer.maskImage_ || (p.transitionLook && p.transitionProgress < 1) ||
        (p.borderWidth > 0 && p.borderColor.alpha() > 0) ||
        (p.shadowOpacity > 0 && layer.shadowColor_.alpha() > 0) || (view.clipsToBounds_ && p.cornerRadius > 0))
        return false;
    return std::all_of(view.subviews_.begin(), view.subviews_.end(), [](const ViewPtr& sub) { return sub->hidden_; });
}

bool Renderer::coversOpaquely(const View& view, const Rect& r) {
    if (view.hidden_ || view.layer_.maskPath_ || view.layer_.maskImage_)
        return false;
    View::Presentation p = view.presentation();
    if (p.opacity < 1 || !p.transform.isIdentity() || p.cornerRadius > 0 || !p.backgroundColor ||
        p.backgroundColor->alpha() < 1 || (p.transitionLook && p.transitionProgress < 1))
        return false;
    Rect frame(p.position.x - p.bounds.width() / 2, p.position.y - p.bounds.height() / 2, p.bounds.width(),
               p.bounds.height());
    return frame.minX() <= r.minX() && frame.minY() <= r.minY() && frame.maxX() >= r.maxX() &&
           frame.maxY() >= r.maxY();
}

bool Renderer::appendPixelsSubviewsCover(cairo_t* cr, const View& view, const View::Presentation& p) {
    if (view.subviews_.empty() || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        cairo_get_fill_rule(cr) != CAIRO_FILL_RULE_WINDING)
        return false;
    // Device pixels are whole pixels of the target only without a device scale or a fraction of a pixel
    // of offset.
    cairo_surface_t* target = cairo_get_group_target(cr);
    double offsetX, offsetY, scaleX, scaleY;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY))
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx == 0 || m.yy == 0)
        return false;
    // The device pixels that a rectangle (in the view's bounds coordinates) covers whole: its edges are
    // kept to the fixed point the painting library rounds them to only where they lie on a pixel's edge,
    // else the box shrinks to the pixels wholly inside.
    auto wholePixels = [&](const Rect& r) {
        auto inner = [](double a, double b, int& from, int& to) {
            if (a > b)
                std::swap(a, b);
            auto edge = [](double x, bool up) {
                double nearest = std::round(x);
                return std::abs(x - nearest) < 1e-9 ? nearest : up ? std::ceil(x) : std::floor(x);
            };
            const double lo = edge(a, true), hi = edge(b, false);
            if (!(lo < hi) || lo < INT_MIN / 2 || hi > INT_MAX / 2) {
                from = to = 0;
                return;
            }
            from = int(lo);
            to = int(hi);
        };
        const double x0 = r.minX() - p.bounds.x(), y0 = r.minY() - p.bounds.y();
        PixelBox box{};
        inner(m.xx * x0 + m.x0, m.xx * (x0 + r.width()) + m.x0, box.x1, box.x2);
        inner(m.yy * y0 + m.y0, m.yy * (y0 + r.height()) + m.y0, box.y1, box.y2);
        return box;
    };
    PixelBox own = wholePixels(p.bounds);
    // Only what is being painted counts (a partial redraw's area).
    double cx1, cy1, cx2, cy2;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_restore(cr);
    own = {std::max(own.x1, int(std::max(std::floor(cx1), double(INT_MIN / 2)))),
           std::max(own.y1, int(std::max(std::floor(cy1), double(INT_MIN / 2)))),
           std::min(own.x2, int(std::min(std::ceil(cx2), double(INT_MAX / 2)))),
           std::min(own.y2, int(std::min(std::ceil(cy2), double(INT_MAX / 2))))};
    if (own.x1 >= own.x2 || own.y1 >= own.y2)
        return false;
    // The same area in the bounds' coordinates, for a first look at the subviews as they stand.
    const double ax1 = std::min((own.x1 - m.x0) / m.xx, (own.x2 - m.x0) / m.xx) + p.bounds.x(),
                 ax2 = std::max((own.x1 - m.x0) / m.xx, (own.x2 - m.x0) / m.xx) + p.bounds.x(),
                 ay1 = std::min((own.y1 - m.y0) / m.yy, (own.y2 - m.y0) / m.yy) + p.bounds.y(),
                 ay2 = std::max((own.y1 - m.y0) / m.yy, (own.y2 - m.y0) / m.yy) + p.bounds.y();
    cairo_region_t* covered = nullptr;
    for (const ViewPtr& sub : view.subviews_) {
        if (sub->hidden_)
            continue;
        if (!sub->layer_.hasAnimations()) {
            // Shown as it stands: nothing of it lies in the area.
            const double halfWidth = sub->bounds_.width() / 2, halfHeight = sub->bounds_.height() / 2;
            if (sub->center_.x + halfWidth <= ax1 || sub->center_.x - halfWidth >= ax2 ||
                sub->center_.y + halfHeight <= ay1 || sub->center_.y - halfHeight >= ay2)
                continue;
        }
        // A subview whose background alone paints its frame opaque, unmoved by any transform.
        if (sub->layer_.isProjected() || sub->layer_.maskPath_ || sub->layer_.maskImage_)
            continue;
        View::Presentation s = sub->presentation();
        if (s.opacity < 1 || !s.transform.isIdentity() || s.cornerRadius > 0 || !s.backgroundColor ||
            s.backgroundColor->alpha() < 1 || (s.transitionLook && s.transitionProgress < 1) ||
            (s.shadowOpacity > 0 && sub->layer_.shadowColor_.alpha() > 0))
            continue;
        PixelBox box = wholePixels({s.position.x - s.bounds.width() / 2, s.position.y - s.bounds.height() / 2,
                                    s.bounds.width(), s.bounds.height()});
        box = {std::max(box.x1, own.x1), std::max(box.y1, own.y1), std::min(box.x2, own.x2),
               std::min(box.y2, own.y2)};
        if (box.x1 >= box.x2 || box.y1 >= box.y2)
            continue;
        if (!covered)
            covered = cairo_region_create();
        const cairo_rectangle_int_t r{box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1};
        cairo_region_union_rectangle(covered, &r);
    }
    if (!covered)
        return false;
    // A clip that leaves part of a pixel would have the subview paint over the background there.
    const bool wholeClip = wholePixelClip(cr).has_value();
    const int count = cairo_region_num_rectangles(covered);
    if (wholeClip && count > 0) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        for (int i = 0; i < count; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(covered, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_restore(cr);
    }
    cairo_region_destroy(covered);
    return wholeClip && count > 0;
}

// Shadow masks still held by some layer, most recent last: layers of one shape and shadow (the panels of a
// stack, the rows of a table) share one mask rather than each blurring its own.
std::vector<std::weak_ptr<Layer::ShadowMask>>& Renderer::recentShadowMasks() {
    static thread_local std::vector<std::weak_ptr<Layer::ShadowMask>> masks;
    return masks;
}

std::shared_ptr<Layer::ShadowMask> Renderer::madeShadowMask(const gfx::Path& path, double radius,
                                                            double scaleX, double scaleY) {
    auto& masks = recentShadowMasks();
    std::erase_if(masks, [](const auto& mask) { return mask.expired(); });
    for (const auto& weak : masks)
        if (auto mask = weak.lock(); mask && mask->radius == radius && mask->scaleX == scaleX &&
                                     mask->scaleY == scaleY && samePath(mask->path, path))
            return mask;
    return nullptr;
}

void Renderer::rememberShadowMask(const std::shared_ptr<Layer::ShadowMask>& mask) {
    constexpr std::size_t MostRecentShadowMasks = 16;
    auto& masks = recentShadowMasks();
    if (masks.size() >= MostRecentShadowMasks)
        masks.erase(masks.begin());
    masks.push_back(mask);
}

bool Renderer::paintShadowPath(cairo_t* cr, const Layer& layer, const View::Presentation& p) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return false;
    auto& mask = layer.shadowMask_;
    if (!mask || mask->scaleX != m.xx || mask->scaleY != m.yy || mask->radius != layer.shadowRadius_ ||
        !samePath(mask->path, *layer.shadowPath_))
        mask = madeShadowMask(*layer.shadowPath_, layer.shadowRadius_, m.xx, m.yy);
    if (!mask) {
        // As Context::drawWithShadow blurs: the radius measured in points, blurred in device pixels.
        double deviceScale = std::sqrt(m.xx * m.yy);
        double pad = std::ceil(layer.shadowRadius_ * deviceScale * 2) + 1;
        Rect bounds = layer.shadowPath_->bounds();
        int w = int(std::ceil(bounds.width() * m.xx + 2 * pad)),
            h = int(std::ceil(bounds.height() * m.yy + 2 * pad));
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return false;
        mask = std::make_shared<Layer::ShadowMask>();
        mask->path = *layer.shadowPath_;
        mask->radius = layer.shadowRadius_;
        mask->scaleX = m.xx;
        mask->scaleY = m.yy;
        mask->left = std::floor(bounds.x() * m.xx) - pad;
        mask->top = std::floor(bounds.y() * m.yy) - pad;
        mask->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w + 1, h + 1);
        cairo_t* mcr = cairo_create(mask->surface);
        cairo_translate(mcr, -mask->left, -mask->top);
        cairo_scale(mcr, m.xx, m.yy);
        gfx::Context fill(mcr);
        fill.setFillColor(Color::black());
        fill.fill(*layer.shadowPath_);
        cairo_destroy(mcr);
        gfx::blurSurface(mask->surface, layer.shadowRadius_ * deviceScale / 2);
        findSolidBox(*mask);
        rememberShadowMask(mask);
    }
    // On whole device pixels: a blurred edge shows no half-pixel shift, and the mask is copied unfiltered.
    double x = std::round(m.x0 + (layer.shadowOffset_.width - p.bounds.x()) * m.xx + mask->left);
    double y = std::round(m.y0 + (layer.shadowOffset_.height - p.bounds.y()) * m.yy + mask->top);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setColor(cr, layer.shadowColor_.withAlpha(layer.shadowColor_.alpha() * p.shadowOpacity));
    if (mask->solidX1 < mask->solidX2 && mask->solidY1 < mask->solidY2) {
        // The wholly covered middle as a plain fill, and only the blurred edges around it through the mask:
        // a panel's shadow is mostly its middle.
        const int w = cairo_image_surface_get_width(mask->surface),
                  h = cairo_image_surface_get_height(mask->surface);
        const double x1 = x + mask->solidX1, y1 = y + mask->solidY1, x2 = x + mask->solidX2,
                     y2 = y + mask->solidY2;
        cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
        cairo_fill(cr);
        cairo_rectangle(cr, x, y, w, y1 - y);
        cairo_rectangle(cr, x, y2, w, y + h - y2);
        cairo_rectangle(cr, x, y1, x1 - x, y2 - y1);
        cairo_rectangle(cr, x2, y1, x + w - x2, y2 - y1);
        cairo_clip(cr);
    }
    cairo_mask_surface(cr, mask->surface, x, y);
    cairo_restore(cr);
    return true;
}

void Renderer::findSolidBox(Layer::ShadowMask& mask) {
    mask.solidX1 = mask.solidY1 = mask.solidX2 = mask.solidY2 = 0;
    cairo_surface_flush(mask.surface);
    const unsigned char* data = cairo_image_surface_get_data(mask.surface);
    const int w = cairo_image_surface_get_width(mask.surface),
              h = cairo_image_surface_get_height(mask.surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(mask.surface));
    const int middleX = w / 2, middleY = h / 2;
    const unsigned char* middle = data + stride * std::size_t(middleY);
    if (w == 0 || h == 0 || middle[middleX] != 255)
        return;
    // The run of full pixels across the middle row, then the rows above and below that are full along it.
    int x1 = middleX, x2 = middleX + 1;
    while (x1 > 0 && middle[x1 - 1] == 255)
        --x1;
    while (x2 < w && middle[x2] == 255)
        ++x2;
    auto full = [&](int y) {
        const unsigned char* row = data + stride * std::size_t(y);
        return std::all_of(row + x1, row + x2, [](unsigned char a) { return a == 255; });
    };
    int y1 = middleY, y2 = middleY + 1;
    while (y1 > 0 && full(y1 - 1))
        --y1;
    while (y2 < h && full(y2))
        ++y2;
    mask.solidX1 = x1;
    mask.solidY1 = y1;
    mask.solidX2 = x2;
    mask.solidY2 = y2;
}

Rect Renderer::visualRect(const View& view, const View::Presentation& p) {
    return p.transform.apply(centredVisualRect(view, p)).offsetBy(p.position.x, p.position.y);
}

Rect Renderer::centredVisualRect(const View& view, const View::Presentation& p) {
    Rect local(-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height());
    if (p.shadowOpacity > 0) {
        const Layer& layer = view.layer();
        double spread = layer.shadowRadius() * 2 + 1;
        Rect shadow =
            local.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height).insetBy(-spread, -spread);
        if (layer.shadowPath())
            shadow = layer.shadowPath()
                         ->bounds()
                         .offsetBy(-p.bounds.midX(), -p.bounds.midY())
                         .insetBy(-spread, -spread)
                         .offsetBy(layer.shadowOffset().width, layer.shadowOffset().height)
                         .unite(local);
        local = local.unite(shadow);
    }
    return local.insetBy(-1, -1);
}

std::optional<Rect> Renderer::paintedArea(const View& view, const View::Presentation& p) {
    Rect area = centredVisualRect(view, p).offsetBy(p.bounds.midX(), p.bounds.midY());
    if (view.clipsToBounds_)
        return area;
    // Layer contents may be placed past the bounds.
    if (view.layer_.contents_)
        return std::nullopt;
    for (const ViewPtr& sub : view.subviews_) {
        if (sub->hidden_)
            continue;
        if (sub->layer_.isProjected())
            return std::nullopt;
        const View::Presentation q = sub->presentation();
        std::optional<Rect> inner = paintedArea(*sub, q);
        if (!inner)
            return std::nullopt;
        area = area.unite(q.transform.apply(inner->offsetBy(-q.bounds.midX(), -q.bounds.midY()))
                              .offsetBy(q.position.x, q.position.y));
    }
    return area;
}

struct Renderer::Coverage {
    std::vector<std::uint8_t> cells;
    // The device pixel of the first cell, and the cells a row.
    int x = 0, y = 0, width = 0;
};

// Resampled rows [rowBegin, rowEnd) of a projected view's box (its width pixels a row): only [first, last)
// of each row is written, the rest is clear.
struct Renderer::ProjectedRows {
    std::vector<std::uint32_t> pixels;
    std::vector<int> first, last;
    int rowBegin = 0, rowEnd = 0;

    void allocate(int width, int rows) {
        pixels.resize(std::size_t(width) * std::size_t(rows));
        first.resize(std::size_t(rows));
        last.resize(std::size_t(rows));
    }
};

struct Renderer::Projected {
    View* view = nullptr;
    View::Presentation p;
    // What the subtree covers in the view's bounds coordinates, and its flat drawing's size in pixels.
    Rect extent;
    int sw = 0, sh = 0;
    // The box of device pixels painted, and the map from those back to pixels of the flat drawing.
    int bx = 0, by = 0, bw = 0, bh = 0;
    gfx::Homography inverse;
    // Where the pixels of the flat drawing are read, once prepared; the flat drawing itself when it had to
    // be made.
    std::optional<Sampler> sampler;
    struct Release {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    std::unique_ptr<cairo_surface_t, Release> flat;
    // The rows last resampled when the view is painted on its own. Their memory comes from and goes back
    // to a pool, so that a frame after the first allocates none.
    ProjectedRows rows;

    Projected() = default;
    Projected(Projected&&) = default;
    Projected& operator=(Projected&&) = default;
    ~Projected() {
        if (rows.pixels.capacity() > 0)
            pool().push_back(std::move(rows.pixels));
    }
    void allocate(int count) {
        if (rows.pixels.capacity() == 0) {
            std::vector<std::vector<std::uint32_t>>& spare = pool();
            if (!spare.empty()) {
                rows.pixels = std::move(spare.back());
                spare.pop_back();
            }
        }
        rows.allocate(bw, count);
    }
    static std::vector<std::vector<std::uint32_t>>& pool() {
        static thread_local std::vector<std::vector<std::uint32_t>> spare;
        return spare;
    }
};

std::optional<Renderer::Projected> Renderer::planProjected(cairo_t* cr, View& view, const View& superview,
                                                           double scale) {
    if (view.hidden_)
        return std::nullopt;
    Projected d;
    d.view = &view;
    d.p = view.presentation();
    const View::Presentation& p = d.p;
    if (p.opacity <= 0.001 || p.bounds.isEmpty())
        return std::nullopt;
    // What the subtree covers in the view's bounds coordinates: a badge may stand out of the bounds.
    Rect extent = p.bounds;
    for (const ViewPtr& sub : view.subviews_)
        if (!sub->hidden_)
            extent = extent.unite(sub->presentationFrame());
    d.extent = extent = extent.insetBy(-1, -1);
    const int sw = d.sw = int(std::ceil(extent.width() * scale)), sh = d.sh = int(std::ceil(extent.height() * scale));
    if (sw <= 0 || sh <= 0 || sw > 4096 || sh > 4096)
        return std::nullopt;

    // Device pixels from the view's bounds coordinates, and the pixels of the flat drawing from those.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    AffineTransform toDevice(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    View::Presentation parent = superview.presentation();
    gfx::Homography local =
        projection(p, parent.bounds, parent.sublayerTransform, superview.layer_.sublayerAnchor_);
    gfx::Homography device = gfx::Homography::of(toDevice).after(local);
    gfx::Homography fromPixels =
        device.after(gfx::Homography::of(AffineTransform::scaling(1 / scale, 1 / scale)
                                             .concat(AffineTransform::translation(extent.x(), extent.y()))));

    // The quadrilateral's box, within what may be painted.
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
    for (Point corner :
         {Point{0, 0}, Point{double(sw), 0}, Point{0, double(sh)}, Point{double(sw), double(sh)}}) {
        std::optional<Point> shown = fromPixels.apply(corner);
        if (!shown)
            return std::nullopt; // Partly behind the eye: not drawn.
        x1 = std::min(x1, shown->x);
        y1 = std::min(y1, shown->y);
        x2 = std::max(x2, shown->x);
        y2 = std::max(y2, shown->y);
    }
    double cx1, cy1, cx2, cy2;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_restore(cr);
    d.bx = int(std::floor(std::max(x1, cx1)));
    d.by = int(std::floor(std::max(y1, cy1)));
    d.bw = int(std::ceil(std::min(x2, cx2))) - d.bx;
    d.bh = int(std::ceil(std::min(y2, cy2))) - d.by;
    if (d.bw <= 0 || d.bh <= 0)
        return std::nullopt;
    std::optional<gfx::Homography> back = fromPixels.inverted();
    if (!back)
        return std::nullopt;
    // Target pixels back to pixels of the flat drawing.
    d.inverse = back->after(gfx::Homography::of(AffineTransform::translation(d.bx, d.by)));
    return d;
}

bool Renderer::prepareProjected(Projected& d, double scale) {
    View& view = *d.view;
    const View::Presentation& p = d.p;
    const Rect& extent = d.extent;
    const int sw = d.sw, sh = d.sh;
    // A view that shows nothing but its cached drawing is sampled from that drawing, standing where the
    // flat drawing would have it (on whole pixels, as paintContent puts it), without making the flat
    // drawing at all.
    if (showsOnlyContent(view, p)) {
        cairo_surface_t* content = contentSurface(view, p, scale);
        if (!content)
            return false; // Nothing to show.
        const double left = -extent.x() * scale + p.bounds.x() * scale,
                     top = -extent.y() * scale + p.bounds.y() * scale;
        const int cw = cairo_image_surface_get_width(content), ch = cairo_image_surface_get_height(content);
        // The drawing may keep only the part of the bounds the view draws in.
        const int ox = int(std::round(left)) + view.content_->left, oy = int(std::round(top)) + view.content_->top;
        const double bw = p.bounds.width() * scale, bh = p.bounds.height() * scale;
        const bool whole = !view.clipsToBounds_ ||
                           (std::abs(bw - std::ceil(bw)) < 1e-9 && std::abs(bh - std::ceil(bh)) < 1e-9);
        if (whole && ox >= 0 && oy >= 0 && ox + cw <= sw && oy + ch <= sh) {
            cairo_surface_flush(content);
            d.sampler = Sampler{cairo_image_surface_get_data(content), cw, ch,
                                cairo_image_surface_get_stride(content), ox, oy, sw, sh};
            return true;
        }
    }
    d.flat.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
    cairo_t* fcr = cairo_create(d.flat.get());
    cairo_scale(fcr, scale, scale);
    cairo_translate(fcr, -extent.x(), -extent.y());
    render(fcr, view, scale, false);
    cairo_destroy(fcr);
    cairo_surface_flush(d.flat.get());
    d.sampler = Sampler{cairo_image_surface_get_data(d.flat.get()), sw, sh,
                        cairo_image_surface_get_stride(d.flat.get()), 0, 0, sw, sh};
    return true;
}

void Renderer::resampleProjected(const Projected& d, ProjectedRows& rows, int rowBegin, int rowEnd,
                                 Coverage* coverage) {
    rows.rowBegin = rowBegin;
    rows.rowEnd = rowEnd;
    std::uint8_t* cells = nullptr;
    if (coverage)
        cells = coverage->cells.data() + std::ptrdiff_t(d.by + rowBegin - coverage->y) * coverage->width +
                (d.bx - coverage->x);
    ui::resampleProjected(*d.sampler, rows.pixels.data(), d.bw, rowBegin, rowEnd, d.bw, d.inverse,
                          Covered{cells, coverage ? coverage->width : 0, d.p.opacity >= 1}, rows.first.data(),
                          rows.last.data());
}

void Renderer::paintProjected(cairo_t* cr, Projected& d) {
    ProjectedRows& r = d.rows;
    if (r.rowBegin >= r.rowEnd)
        return;
    const int rows = r.rowEnd - r.rowBegin, top = d.by + r.rowBegin;
    if (d.p.opacity >= 1) {
        if (std::optional<DirectTarget> target = DirectTarget::of(cr)) {
            target->paintOver(r.pixels.data(), d.bx, top, d.bw, rows, r.first.data(), r.last.data());
            cairo_surface_mark_dirty(cairo_get_group_target(cr));
            return;
        }
    }
    // Through Cairo: the picture made clear outside what was written.
    for (int j = 0; j < rows; ++j) {
        std::uint32_t* row = r.pixels.data() + std::ptrdiff_t(j) * d.bw;
        std::fill(row, row + r.first[std::size_t(j)], 0u);
        std::fill(row + std::max(r.first[std::size_t(j)], r.last[std::size_t(j)]), row + d.bw, 0u);
    }
    cairo_surface_t* shown = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(r.pixels.data()), CAIRO_FORMAT_ARGB32, d.bw, rows, d.bw * 4);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, shown, d.bx, top);
    cairo_paint_with_alpha(cr, d.p.opacity);
    cairo_restore(cr);
    cairo_surface_destroy(shown);
}

void Renderer::renderProjected(cairo_t* cr, View& view, const View& superview, double scale) {
    std::optional<Projected> d = planProjected(cr, view, superview, scale);
    if (!d || !prepareProjected(*d, scale))
        return;
    d->allocate(d->bh);
    resampleProjected(*d, d->rows, 0, d->bh, nullptr);
    paintProjected(cr, *d);
}

struct Renderer::BandScratch {
    Coverage coverage;
    std::vector<ProjectedRows> rows;
};

void Renderer::forEachBand(std::size_t bands, std::size_t area,
                           const std::function<void(std::size_t)>& paint) {
    // Below about a quarter of a phone's screen, handing bands to other threads costs more than it saves.
    constexpr std::size_t SharedArea = 150000;
    static const std::size_t helpers = std::min(4u, std::max(1u, std::thread::hardware_concurrency())) - 1;
    if (helpers == 0 || bands < 2 || area < SharedArea) {
        for (std::size_t b = 0; b < bands; ++b)
            paint(b);
        return;
    }
    // Lives as long as the process: a frame may be painted while statics go.
    static fnd::DispatchQueue& queue =
        *new fnd::DispatchQueue(fnd::DispatchQueue::Kind::Concurrent, "render bands", int(helpers));
    queue.apply(bands, paint, helpers);
}

void Renderer::renderSubviews(cairo_t* cr, View& view, double scale) {
    std::vector<ViewPtr> order = view.subviewsInDrawingOrder();
    const auto projectedCount =
        std::count_if(order.begin(), order.end(), [](const ViewPtr& sub) { return sub->layer_.isProjected(); });
    if (projectedCount < 2 || !wholePixelClip(cr)) {
        for (const ViewPtr& sub : order) {
            if (sub->layer_.isProjected())
                renderProjected(cr, *sub, view, scale);
            else
                render(cr, *sub, scale, true);
        }
        return;
    }
    // Overlapping projected views are resampled front to back: a pixel that a nearer one paints opaque is
    // not resampled again for those behind it, which it would hide wholly. They are then painted back to
    // front in their turn among the other subviews.
    std::vector<std::optional<Projected>> projected(order.size());
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    std::size_t firstShown = order.size(), lastShown = 0;
    bool allOpaque = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!order[i]->layer_.isProjected())
            continue;
        projected[i] = planProjected(cr, *order[i], view, scale);
        if (projected[i] && !prepareProjected(*projected[i], scale))
            projected[i].reset();
        if (const auto& d = projected[i]) {
            x1 = std::min(x1, d->bx);
            y1 = std::min(y1, d->by);
            x2 = std::max(x2, d->bx + d->bw);
            y2 = std::max(y2, d->by + d->bh);
            firstShown = std::min(firstShown, i);
            lastShown = i;
            allOpaque = allOpaque && d->p.opacity >= 1;
        }
    }
    if (firstShown > lastShown) {
        for (const ViewPtr& sub : order)
            if (!sub->layer_.isProjected())
                render(cr, *sub, scale, true);
        return;
    }
    Coverage coverage;
    coverage.x = x1;
    coverage.width = x2 - x1;
    // When nothing else is painted between them and they all paint straight into the target, the views go
    // band by band of rows, all of them resampled and painted before the next band: what is made is
    // painted while it is still in the processor's caches.
    const bool between = std::any_of(order.begin() + std::ptrdiff_t(firstShown), order.begin() + std::ptrdiff_t(lastShown),
                                      [](const ViewPtr& sub) { return !sub->layer_.isProjected() && !sub->hidden_; });
    std::optional<DirectTarget> target;
    if (!between && allOpaque)
        target = DirectTarget::of(cr);
    if (target) {
        for (std::size_t i = 0; i < firstShown; ++i)
            if (!order[i]->layer_.isProjected())
                render(cr, *order[i], scale, true);
        cairo_surface_flush(cairo_get_group_target(cr));
        // Bands share nothing they write: each has its own coverage and rows, and paints its own rows of
        // the target. So they are made on several threads at once when there is enough to make.
        constexpr int Band = 16;
        std::size_t area = 0;
        for (const auto& d : projected)
            if (d)
                area += std::size_t(d->bw) * std::size_t(d->bh);
        const auto bands = std::size_t((y2 - y1 + Band - 1) / Band);
        forEachBand(bands, area, [&](std::size_t b) {
            thread_local BandScratch scratch;
            const int band = y1 + int(b) * Band, bandEnd = std::min(y2, band + Band);
            Coverage& bandCoverage = scratch.coverage;
            bandCoverage.x = x1;
            bandCoverage.y = band;
            bandCoverage.width = x2 - x1;
            bandCoverage.cells.assign(std::size_t(bandCoverage.width) * Band, 0);
            if (scratch.rows.size() < order.size())
                scratch.rows.resize(order.size());
            for (std::size_t i = lastShown + 1; i-- > firstShown;) {
                ProjectedRows& rows = scratch.rows[i];
                rows.rowBegin = rows.rowEnd = 0;
                if (const Projected* d = projected[i] ? &*projected[i] : nullptr) {
                    const int from = std::max(band, d->by) - d->by, to = std::min(bandEnd, d->by + d->bh) - d->by;
                    if (from < to) {
                        rows.allocate(d->bw, to - from);
                        resampleProjected(*d, rows, from, to, &bandCoverage);
                    }
                }
            }
            for (std::size_t i = firstShown; i <= lastShown; ++i)
                if (const ProjectedRows& rows = scratch.rows[i]; projected[i] && rows.rowBegin < rows.rowEnd)
                    target->paintOver(rows.pixels.data(), projected[i]->bx, projected[i]->by + rows.rowBegin,
                                      projected[i]->bw, rows.rowEnd - rows.rowBegin, rows.first.data(),
                                      rows.last.data());
        });
        cairo_surface_mark_dirty(cairo_get_group_target(cr));
        for (std::size_t i = lastShown + 1; i < order.size(); ++i)
            if (!order[i]->layer_.isProjected())
                render(cr, *order[i], scale, true);
        return;
    }
    coverage.y = y1;
    coverage.cells.assign(std::size_t(coverage.width) * std::size_t(y2 - y1), 0);
    for (std::size_t i = order.size(); i-- > 0;)
        if (projected[i]) {
            projected[i]->allocate(projected[i]->bh);
            resampleProjected(*projected[i], projected[i]->rows, 0, projected[i]->bh, &coverage);
        }
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!order[i]->layer_.isProjected())
            render(cr, *order[i], scale, true);
        else if (projected[i])
            paintProjected(cr, *projected[i]);
    }
}

void Renderer::render(cairo_t* cr, View& view, double scale, bool ownGeometry) {
    if (view.hidden_)
        return;
    View::Presentation p = view.presentation();
    if (ownGeometry && p.opacity <= 0.001)
        return;
    cairo_save(cr);
    if (ownGeometry) {
        // Culling: nothing of a view that clips (or has no subviews) outside the area being redrawn.
        if (view.clipsToBounds_ || view.subviews_.empty()) {
            Rect visual = visualRect(view, p);
            double x1, y1, x2, y2;
            cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
            if (!visual.intersects({x1, y1, x2 - x1, y2 - y1})) {
                cairo_restore(cr);
                return;
            }
        }
        cairo_translate(cr, p.position.x, p.position.y);
        if (!p.transform.isIdentity()) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx,
                              p.transform.ty);
            cairo_transform(cr, &m);
        }
        cairo_translate(cr, -p.bounds.width() / 2, -p.bounds.height() / 2);
    } else {
        cairo_translate(cr, p.bounds.x(), p.bounds.y());
    }
    // From here (0, 0) is the top-left corner of the bounds.
    const Layer& layer = view.layer_;
    Rect local(0, 0, p.bounds.width(), p.bounds.height());
    double opacity = ownGeometry ? p.opacity : 1;
    bool masked = layer.maskPath_ || layer.maskImage_;
    bool transitioning = p.transitionLook && p.transitionProgress < 1;

    // The view's drawing where it lands one to one on whole device pixels (made first where needed); an empty
    // box where it draws nothing, none where it lands otherwise.
    auto keptOnDevice = [&]() -> std::optional<KeptPixels> {
        if (!view.drawsContent_ || p.bounds.isEmpty())
            return KeptPixels{};
        const double drawn = drawingScale(cr, scale);
        cairo_surface_t* surface = contentSurface(view, p, drawn);
        if (!surface)
            return KeptPixels{};
        const View::ContentCache& cache = *view.content_;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_matrix_scale(&m, 1 / drawn, 1 / drawn);
        if (!(std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && m.xy == 0 && m.yx == 0))
            return std::nullopt;
        cairo_surface_flush(surface);
        return KeptPixels{cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                          int(std::round(m.x0)) + cache.left, int(std::round(m.y0)) + cache.top,
                          PixelBox{cache.inkX1, cache.inkY1, cache.inkX2, cache.inkY2}};
    };

    auto body = [&] {
        // A plain opaque rectangle is filled straight into the target's pixels where it allows; where nothing
        // but the view's drawing goes over it, the two are painted in one pass.
        bool contentPainted = false;
        auto filled = [&] {
            if (p.cornerRadius > 0 || !view.subviews_.empty())
                return false;
            const bool alone =
                !layer.contents_ && !view.clipsToBounds_ && !(p.borderWidth > 0 && p.borderColor.alpha() > 0);
            std::optional<KeptPixels> kept;
            if (alone)
                kept = keptOnDevice();
            return fillOpaqueBounds(cr, local, *p.backgroundColor, kept ? &*kept : nullptr, contentPainted);
        };
        if (p.backgroundColor && p.backgroundColor->alpha() > 0 && !filled()) {
            appendRounded(cr, local, p.cornerRadius);
            // Where opaque subviews paint every pixel over it, the background is left out.
            const bool leftOut = p.cornerRadius <= 0 && appendPixelsSubviewsCover(cr, view, p);
            if (leftOut)
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            setColor(cr, *p.backgroundColor);
            cairo_fill(cr);
            if (leftOut)
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        bool clip = view.clipsToBounds_;
        cairo_save(cr);
        if (clip) {
            appendRounded(cr, local, p.cornerRadius);
            cairo_clip(cr);
        }
        if (layer.contents_) {
            const gfx::Image& image = *layer.contents_;
            Rect unit = p.contentsRect;
            Size shown{image.size().width * unit.width(), image.size().height * unit.height()};
            Rect target = contentRect(layer.contentsGravity_, shown, local);
            gfx::Context context(cr);
            context.drawImage(image, target, unit);
        }
        if (!contentPainted)
            paintContent(cr, view, p, scale);
        if (!view.subviews_.empty()) {
            cairo_save(cr);
            cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
            renderSubviews(cr, view, scale);
            cairo_restore(cr);
        }
        cairo_restore(cr);
        if (p.borderWidth > 0 && p.borderColor.alpha() > 0) {
            double w = p.borderWidth;
            appendRounded(cr, local.insetBy(w / 2, w / 2), std::max(0.0, p.cornerRadius - w / 2));
            cairo_set_line_width(cr, w);
            setColor(cr, p.borderColor);
            cairo_stroke(cr);
        }
    };

    auto withMaskAndTransition = [&] {
        if (!masked && !transitioning) {
            body();
            return;
        }
        cairo_push_group(cr);
        if (transitioning) {
            double t = p.transitionProgress;
            unsigned kind = p.transitionKind;
            bool flip = kind == View::AnimationOptions::TransitionFlipFromLeft ||
                        kind == View::AnimationOptions::TransitionFlipFromRight ||
                        kind == View::AnimationOptions::TransitionFlipFromTop ||
                        kind == View::AnimationOptions::TransitionFlipFromBottom;
            gfx::Context context(cr);
            if (flip) {
                // The view turns edge-on half way, showing the old look before and the new after.
                bool vertical = kind == View::AnimationOptions::TransitionFlipFromTop ||
                                kind == View::AnimationOptions::TransitionFlipFromBottom;
                double squash = std::abs(std::cos(t * M_PI));
                cairo_save(cr);
                cairo_translate(cr, local.midX(), local.midY());
                cairo_scale(cr, vertical ? 1 : std::max(squash, 0.001),
                            vertical ? std::max(squash, 0.001) : 1);
                cairo_translate(cr, -local.midX(), -local.midY());
                if (t >= 0.5)
                    body();
                else if (gfx::ImagePtr old = p.transitionLook->picture())
                    context.drawImage(*old, local);
                cairo_restore(cr);
            } else {
                // (1 - t) old + t new: the old look first, the new one added on top.
                context.setAlpha(1 - t);
                if (gfx::ImagePtr old = p.transitionLook->picture())
                    context.drawImage(*old, local);
                cairo_push_group(cr);
                body();
                cairo_pop_group_to_source(cr);
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
                cairo_paint_with_alpha(cr, t);
                cairo_restore(cr);
            }
        } else {
            body();
        }
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_save(cr);
        if (layer.maskPath_) {
            cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
            gfx::Context(cr).clip(*layer.maskPath_);
            cairo_translate(cr, p.bounds.x(), p.bounds.y());
        }
        cairo_set_source(cr, content);
        if (layer.maskImage_) {
            const gfx::Image& mask = *layer.maskImage_;
            Rect f = layer.maskFrame_.offsetBy(-p.bounds.x(), -p.bounds.y());
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.surface());
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, mask.pixelWidth() / f.width(), mask.pixelHeight() / f.height());
            cairo_matrix_translate(&m, -f.x(), -f.y());
            cairo_pattern_set_matrix(pattern, &m);
            cairo_mask(cr, pattern);
            cairo_pattern_destroy(pattern);
        } else {
            cairo_paint(cr);
        }
        cairo_restore(cr);
        cairo_pattern_destroy(content);
    };

    auto shadowed = [&] {
        if (p.shadowOpacity <= 0 || layer.shadowColor_.alpha() <= 0) {
            withMaskAndTransition();
            return;
        }
        gfx::Context context(cr);
        context.setShadow(layer.shadowOffset_, layer.shadowRadius_,
                          layer.shadowColor_.withAlpha(layer.shadowColor_.alpha() * p.shadowOpacity));
        cairo_save(cr);
        // Keep the shadow's offscreen work to the view's own area.
        double spread = layer.shadowRadius_ * 2 + 2;
        Rect area = local.unite(local.offsetBy(layer.shadowOffset_.width, layer.shadowOffset_.height))
                        .insetBy(-spread, -spread);
        if (layer.shadowPath_)
            area = area.unite(layer.shadowPath_->bounds()
                                  .offsetBy(-p.bounds.x(), -p.bounds.y())
                                  .insetBy(-spread, -spread)
                                  .offsetBy(layer.shadowOffset_.width, layer.shadowOffset_.height));
        cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
        cairo_clip(cr);
        if (layer.shadowPath_ && paintShadowPath(cr, layer, p)) {
            cairo_restore(cr);
            withMaskAndTransition();
            return;
        }
        if (layer.shadowPath_) {
            gfx::Path path =
                layer.shadowPath_->transformed(AffineTransform::translation(-p.bounds.x(), -p.bounds.y()));
            context.drawWithShadow(
                [&] {
                    gfx::Context inner(cr);
                    inner.setFillColor(Color::black());
                    inner.fill(path);
                },
                true);
            cairo_restore(cr);
            withMaskAndTransition();
            return;
        }
        context.drawWithShadow(withMaskAndTransition);
        cairo_restore(cr);
    };

    if (opacity < 1) {
        // The group as large as what the view and its subviews paint (as culling has it), not the whole
        // surface: a translucent bar over a screen would otherwise clear, and blend, a screen of pixels.
        std::optional<Rect> area;
        if (view.clipsToBounds_ || view.subviews_.empty())
            area = centredVisualRect(view, p).offsetBy(p.bounds.width() / 2, p.bounds.height() / 2);
        else if (std::optional<Rect> painted = paintedArea(view, p))
            area = painted->offsetBy(-p.bounds.x(), -p.bounds.y());
        if (area) {
            cairo_rectangle(cr, area->x(), area->y(), area->width(), area->height());
            cairo_clip(cr);
        }
        cairo_push_group(cr);
        shadowed();
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    } else {
        shadowed();
    }
    cairo_restore(cr);
}

} // namespace ui
