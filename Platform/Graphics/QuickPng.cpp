#include "Platform/Graphics/QuickPng.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cstring>
#include <fstream>
#include <libdeflate.h>
#include <memory>
#include <zlib.h>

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

// Rows y0 to y1 as PNG filters them, into `to`: a filter byte, then the pixels as RGB or RGBA with the colour
// taken apart from its alpha, each byte less the one a pixel before it. False when asked for RGB of rows that
// are not all opaque.
bool filterRows(const Image& image, int channels, int y0, int y1, std::uint8_t* to) {
    cairo_surface_t* surface = image.surface();
    const int width = image.pixelWidth();
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    // One row as PNG has it, unfiltered: the filter below is then a plain loop over bytes.
    std::vector<std::uint8_t> plain(rowBytes);
    for (int y = y0; y < y1; ++y) {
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
            return false;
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

// A band of rows, filtered and compressed on its own.
struct Band {
    int y0 = 0, y1 = 0;
    std::vector<std::uint8_t> deflated; // a raw deflate stream, ended on a byte
    uLong adler = 1;               // of its filtered rows
    std::size_t size = 0;               // of its filtered rows
    bool made = false;
};

// Rows are filtered this many bytes at a time and handed to the compressor as they come: the band is never
// held whole, filtered, nor its compressed stream at its largest bound (a screenshot's bands would take two
// fresh megabytes each way).
constexpr std::size_t FilteredAtOnce = std::size_t(64) << 10;

enum class BandMade { Made, NotOpaque, Failed };

// Filters the band's rows and compresses them as a raw deflate stream of zlib's quickest level. A band before
// the last ends on a byte boundary without marking its stream final (a sync flush), so that the next band's
// stream continues it: the bands joined are one stream. Stops early when the rows are not all opaque for RGB,
// or when another band found so.
BandMade makeBand(const Image& image, int channels, bool last, const std::atomic<bool>& notOpaque,
                  Band& band) {
    const std::size_t rowSize = 1 + std::size_t(image.pixelWidth()) * std::size_t(channels);
    const int rowsAtOnce =
        int(std::clamp<std::size_t>(FilteredAtOnce / rowSize, 1, std::size_t(band.y1 - band.y0)));
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(rowSize * std::size_t(rowsAtOnce));
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return BandMade::Failed;
    band.adler = 1;
    band.size = 0;
    band.deflated.clear();
    std::size_t written = 0;
    BandMade made = BandMade::Made;
    for (int y = band.y0; y < band.y1 && made == BandMade::Made; y += rowsAtOnce) {
        const int y1 = std::min(band.y1, y + rowsAtOnce);
        if (notOpaque || !filterRows(image, channels, y, y1, rows.get())) {
            made = BandMade::NotOpaque;
            break;
        }
        const std::size_t size = rowSize * std::size_t(y1 - y);
        band.adler = adler32(band.adler, rows.get(), uInt(size));
        band.size += size;
        z.next_in = rows.get();
        z.avail_in = uInt(size);
        const int flush = y1 < band.y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        // Until the rows are taken in and, at the end, the stream is finished or flushed with room to spare.
        for (;;) {
            if (written == band.deflated.size())
                band.deflated.resize(std::max<std::size_t>(band.deflated.size() * 2, 16 << 10));
            z.next_out = band.deflated.data() + written;
            z.avail_out = uInt(band.deflated.size() - written);
            const int result = deflate(&z, flush);
            written = band.deflated.size() - z.avail_out;
            if (result == Z_STREAM_ERROR) {
                made = BandMade::Failed;
                break;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)
                break;
        }
    }
    band.deflated.resize(written);
    deflateEnd(&z);
    return made;
}

// Pictures smaller than this are written in one band: handing a band to another thread costs more.
constexpr std::size_t BandPixels = std::size_t(1) << 16;
constexpr std::size_t MostBands = 4;

} // namespace

std::vector<std::uint8_t> quickPngData(const Image& image) {
    cairo_surface_flush(image.surface());
    const int width = image.pixelWidth(), height = image.pixelHeight();
    if (width <= 0 || height <= 0)
        return {};
    // Large pictures in a few bands of rows, filtered and compressed on two threads at once (a screenshot's
    // rows differ much in how long they take: more bands than threads even it out).
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t bandCount =
        std::clamp<std::size_t>(pixels / BandPixels, 1, std::min(MostBands, std::size_t(height)));
    std::vector<Band> bands(bandCount);
    for (std::size_t b = 0; b < bandCount; ++b) {
        bands[b].y0 = int(std::size_t(height) * b / bandCount);
        bands[b].y1 = int(std::size_t(height) * (b + 1) / bandCount);
    }
    // An opaque image is written as RGB; one that turns out not to be is written again with its alpha.
    bool alpha = false;
    for (int channels : {3, 4}) {
        alpha = channels == 4;
        std::atomic<bool> notOpaque{false};
        auto make = [&](std::size_t b) {
            Band& band = bands[b];
            const BandMade made = makeBand(image, channels, b + 1 == bandCount, notOpaque, band);
            if (made == BandMade::NotOpaque)
                notOpaque = true;
            band.made = made == BandMade::Made;
        };
        if (bandCount == 1)
            make(0);
        else
            fnd::DispatchQueue::global().apply(bandCount, make,
                                               std::min<std::size_t>(fnd::availableProcessors(), 2) - 1);
        if (!notOpaque)
            break;
    }
    if (!std::all_of(bands.begin(), bands.end(), [](const Band& band) { return band.made; }))
        return {};

    static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> out(std::begin(Signature), std::end(Signature));
    std::size_t typeAt = putChunkHead(out, "IHDR", 13);
    putBigEndian(out, std::uint32_t(width));
    putBigEndian(out, std::uint32_t(height));
    // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filtering, not interlaced.
    out.insert(out.end(), {8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0});
    putChunkEnd(out, typeAt);

    // The zlib stream: its head (deflate with a 32 KB window, the quickest level), the bands' streams, and the
    // checksum of all the filtered rows.
    std::size_t length = 2 + 4;
    uLong adler = 1;
    for (const Band& band : bands) {
        length += band.deflated.size();
        adler = adler32_combine(adler, band.adler, z_off_t(band.size));
    }
    if (length > 0x7fffffff)
        return {};
    typeAt = putChunkHead(out, "IDAT", length);
    out.insert(out.end(), {0x78, 0x01});
    for (const Band& band : bands)
        out.insert(out.end(), band.deflated.begin(), band.deflated.end());
    putBigEndian(out, std::uint32_t(adler));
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
