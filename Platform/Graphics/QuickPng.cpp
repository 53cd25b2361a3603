#include "Platform/Graphics/QuickPng.h"

#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cstring>
#include <fstream>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The rows are compressed with ISA-L's deflate, about six times zlib's quickest level in speed on a screenshot
// for a file no larger: one thread does it in a few milliseconds, and a second thread's start and fresh memory
// cost more than its share saved. It is opened when a first quick PNG is written: a start that takes no
// screenshot does not load it.
#define SARVIK_IGZIP_FUNCTIONS(X)                                                                            \
    X(isal_deflate_init)                                                                                     \
    X(isal_deflate)

namespace gfx {

namespace {

SARVIK_DYNAMIC_TABLE(IgzipLibrary, SARVIK_IGZIP_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(IgzipLibrary, igzipLibrary, "libisal.so.2", SARVIK_IGZIP_FUNCTIONS)

// The library, or null (its reason logged once) when it cannot be opened.
const IgzipLibrary* igzip() {
    static const bool loaded = [] {
        if (!igzipLibrary().error.empty())
            fnd::log("Quick PNGs cannot be written: {}", igzipLibrary().error);
        return igzipLibrary().error.empty();
    }();
    return loaded ? &igzipLibrary() : nullptr;
}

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

#if defined(__x86_64__)
// An opaque row's first pixels as PNG's filtered RGB, four at a time: each pixel less the one before it, byte
// by byte, then put in R, G, B order without its alpha. ANDs the pixels into `all` (their alphas stay 0xff
// when all are opaque). Returns how many pixels it did: it stops before a write would pass the row's end.
__attribute__((target("ssse3"))) int subtractOpaqueFours(const unsigned char* from, std::uint8_t* to, int width,
                                                         std::uint32_t& all) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i before = _mm_setzero_si128(), anded = _mm_set1_epi32(-1);
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + std::size_t(x) * 4));
        // Each pixel's left neighbour: the last of the four before, then the first three of these.
        const __m128i left = _mm_alignr_epi8(pixels, before, 12);
        before = pixels;
        anded = _mm_and_si128(anded, pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + std::size_t(x) * 3),
                         _mm_shuffle_epi8(_mm_sub_epi8(pixels, left), order));
    }
    anded = _mm_and_si128(anded, _mm_srli_si128(anded, 8));
    anded = _mm_and_si128(anded, _mm_srli_si128(anded, 4));
    all &= std::uint32_t(_mm_cvtsi128_si32(anded));
    return x;
}
#endif

// An opaque row as PNG filters it into RGB, after its filter byte: each byte less the one a pixel before it.
// False when a pixel is not opaque.
bool filterOpaqueRow(const unsigned char* from, int width, std::uint8_t* to) {
    std::uint32_t all = 0xffffffffu;
    int x = 0;
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles)
        x = subtractOpaqueFours(from, to, width, all);
#endif
    std::uint32_t left = 0;
    if (x > 0)
        std::memcpy(&left, from + std::size_t(x - 1) * 4, 4);
    for (; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, from + std::size_t(x) * 4, 4);
        all &= v;
        std::uint8_t* out = to + std::size_t(x) * 3;
        out[0] = std::uint8_t((v >> 16) - (left >> 16));
        out[1] = std::uint8_t((v >> 8) - (left >> 8));
        out[2] = std::uint8_t(v - left);
        left = v;
    }
    return (all >> 24) == 0xff;
}

// Rows y0 to y1 as PNG filters them, into `to`: a filter byte, then the pixels as RGB or RGBA with the colour
// taken apart from its alpha, each byte less the one a pixel before it. False when asked for RGB of rows that
// are not all opaque.
bool filterRows(const Image& image, int channels, int y0, int y1, std::uint8_t* to) {
    cairo_surface_t* surface = image.surface();
    const int width = image.pixelWidth();
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    if (channels == 3) {
        for (int y = y0; y < y1; ++y, to += rowBytes) {
            *to++ = SubFilter;
            if (!filterOpaqueRow(pixels + std::size_t(y) * stride, width, to))
                return false;
        }
        return true;
    }
    // One row as PNG has it, unfiltered: the filter below is then a plain loop over bytes.
    std::vector<std::uint8_t> plain(rowBytes);
    for (int y = y0; y < y1; ++y) {
        const unsigned char* from = pixels + std::size_t(y) * stride;
        std::uint8_t* raw = plain.data();
        for (int x = 0; x < width; ++x, raw += channels) {
            std::uint32_t v;
            std::memcpy(&v, from + std::size_t(x) * 4, 4);
            std::uint32_t a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            // Stored premultiplied; PNG keeps the colour apart from its alpha.
            if (a != 0 && a != 0xff) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            raw[0] = std::uint8_t(r);
            raw[1] = std::uint8_t(g);
            raw[2] = std::uint8_t(b);
            raw[3] = std::uint8_t(a);
        }
        *to++ = SubFilter;
        const std::uint8_t* row = plain.data();
        const std::size_t before = std::size_t(channels);
        std::memcpy(to, row, std::min(before, rowBytes));
        for (std::size_t i = before; i < rowBytes; ++i)
            to[i] = std::uint8_t(row[i] - row[i - before]);
        to += rowBytes;
    }
    return true;
}

// Rows are filtered this many bytes at a time and handed to the compressor as they come: the picture is never
// held whole, filtered (a screenshot's rows would take two fresh megabytes).
constexpr std::size_t FilteredAtOnce = std::size_t(16) << 10;

enum class Deflated { Done, NotOpaque, Failed };

// Filters the picture's rows and compresses them as one raw deflate stream (ISA-L's level 1, dynamic Huffman
// codes per block) onto the end of `out`, with the checksum of the filtered rows in `adler`. Stops when asked
// for RGB of rows that are not all opaque.
Deflated deflateRows(const IgzipLibrary& library, const Image& image, int channels, std::vector<std::uint8_t>& out,
                     std::uint32_t& adler) {
    const int height = image.pixelHeight();
    const std::size_t rowSize = 1 + std::size_t(image.pixelWidth()) * std::size_t(channels);
    const int rowsAtOnce = int(std::clamp<std::size_t>(FilteredAtOnce / rowSize, 1, std::size_t(height)));
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(rowSize * std::size_t(rowsAtOnce));
    // The stream's state and its level's match tables: left unset here, the library sets them up.
    auto z = std::make_unique_for_overwrite<isal_zstream>();
    constexpr std::size_t LevelBufferSize = ISAL_DEF_LVL1_SMALL;
    auto levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(LevelBufferSize);
    library.isal_deflate_init(z.get());
    z->level = 1;
    z->level_buf = levelBuffer.get();
    z->level_buf_size = LevelBufferSize;
    z->gzip_flag = IGZIP_DEFLATE;
    adler = 1;
    // Room for the stream to begin with: drawn screens compress to well under a sixteenth.
    std::size_t written = out.size();
    out.resize(written + std::max<std::size_t>(rowSize * std::size_t(height) / 16, 16 << 10));
    for (int y = 0; y < height; y += rowsAtOnce) {
        const int y1 = std::min(height, y + rowsAtOnce);
        if (!filterRows(image, channels, y, y1, rows.get()))
            return Deflated::NotOpaque;
        const std::size_t size = rowSize * std::size_t(y1 - y);
        adler = libdeflate_adler32(adler, rows.get(), size);
        z->next_in = rows.get();
        z->avail_in = std::uint32_t(size);
        z->end_of_stream = y1 == height;
        // Until the rows are taken in and, after the last, the stream is finished.
        for (;;) {
            if (written == out.size())
                out.resize(out.size() * 2);
            z->next_out = out.data() + written;
            z->avail_out = std::uint32_t(std::min<std::size_t>(out.size() - written, std::size_t(1) << 30));
            const int result = library.isal_deflate(z.get());
            written = std::size_t(z->next_out - out.data());
            if (result != COMP_OK)
                return Deflated::Failed;
            if (z->end_of_stream ? z->internal_state.state == ZSTATE_END : z->avail_in == 0 && z->avail_out > 0)
                break;
        }
    }
    out.resize(written);
    return Deflated::Done;
}

} // namespace

std::vector<std::uint8_t> quickPngData(const Image& image) {
    cairo_surface_flush(image.surface());
    const int width = image.pixelWidth(), height = image.pixelHeight();
    const IgzipLibrary* library = igzip();
    if (width <= 0 || height <= 0 || !library)
        return {};
    // An opaque image is written as RGB; one that turns out not to be is written again with its alpha.
    for (int channels : {3, 4}) {
        static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        std::vector<std::uint8_t> out(std::begin(Signature), std::end(Signature));
        std::size_t typeAt = putChunkHead(out, "IHDR", 13);
        putBigEndian(out, std::uint32_t(width));
        putBigEndian(out, std::uint32_t(height));
        // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filtering, not interlaced.
        out.insert(out.end(), {8, std::uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
        putChunkEnd(out, typeAt);

        // The zlib stream: its head (deflate with a 32 KB window, a quick level), the rows' stream, and the
        // checksum of the filtered rows. The chunk's length is put in once the stream is made.
        const std::size_t lengthAt = out.size();
        typeAt = putChunkHead(out, "IDAT", 0);
        out.insert(out.end(), {0x78, 0x01});
        std::uint32_t adler = 1;
        const Deflated deflated = deflateRows(*library, image, channels, out, adler);
        if (deflated == Deflated::NotOpaque)
            continue;
        if (deflated == Deflated::Failed)
            return {};
        putBigEndian(out, adler);
        const std::size_t length = out.size() - (typeAt + 4);
        if (length > 0x7fffffff)
            return {};
        for (int i = 0; i < 4; ++i)
            out[lengthAt + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
        putChunkEnd(out, typeAt);
        putChunkEnd(out, putChunkHead(out, "IEND", 0));
        return out;
    }
    return {};
}

bool writeQuickPng(const Image& image, const std::string& path) {
    const std::vector<std::uint8_t> data = quickPngData(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return !data.empty() && bool(out);
}

} // namespace gfx
