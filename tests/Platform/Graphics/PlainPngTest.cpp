/*
 * Holds the plain PNG reader to cairo's: a file that decodePlainPng() accepts must match cairo's
 * reading bit for bit, and one it declines gives a null surface, leaving Image::decode() to agree
 * with cairo on the outcome. Test files come from encode(), which writes through libpng, or from
 * withImageData(), which wraps a given compressed stream by hand. The surfaces are then compared
 * as packed rows of 32-bit pixels.
 */
#include "Platform/Graphics/PlainPng.h"
#include "Platform/Graphics/Image.h"

#include <cairo.h>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>
#include <random>
#include <zlib.h>

using namespace gfx;

namespace {

// Owns one reference to a surface and drops it at the end of the scope, also when an ASSERT
// returns early. The surface may be null, which is how a reader reports that it made no image.
struct Pixels {
    cairo_surface_t* surface;
    explicit Pixels(cairo_surface_t* s) : surface(s) {}
    ~Pixels() {
        if (surface)
            cairo_surface_destroy(surface);
    }
    // A copy would drop the same reference twice.
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
};

// A surface's pixels as rows without padding.
std::vector<std::uint32_t> rows(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    // The stride may be larger than w * 4, so one copy of the whole block would shift the later
    // rows and bring padding into the comparison.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + std::size_t(y) * std::size_t(w), data + std::size_t(y) * std::size_t(stride),
                    std::size_t(w) * 4);
    return out;
}

// The pixels cairo's own reader makes of the file, as ARGB32 rows without padding (an opaque PNG reads as
// RGB24, whose unused byte cairo fills with 0xff); empty when it reads no image.
std::vector<std::uint32_t> cairoPixels(const std::vector<std::uint8_t>& png) {
    Pixels read(detail::readPngWithCairo(png.data(), png.size()));
    if (!read.surface)
        return {};
    // Both formats take four bytes a pixel, which rows() relies on.
    EXPECT_TRUE(cairo_image_surface_get_format(read.surface) == CAIRO_FORMAT_ARGB32 ||
                cairo_image_surface_get_format(read.surface) == CAIRO_FORMAT_RGB24);
    return rows(read.surface);
}

// Stricter than cairoPixels(): the plain reader and Image::decode() must give ARGB32 for opaque
// files too.
std::vector<std::uint32_t> surfacePixels(cairo_surface_t* surface) {
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    return rows(surface);
}

// The write callback for libpng; its io pointer is the vector handed to png_set_write_fn().
void appendTo(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush. With a null callback libpng would fall back
// to its own flush, which takes the io pointer for a FILE.
void noFlush(png_structp) {}

struct Encoding {
    const char* name;
    int colourType;
    // A mask of libpng's filter flags; when several are set, libpng chooses among them row by row.
    int filters;
    // Bytes of compressed data a chunk holds at most: small ones split the image over many IDAT chunks.
    std::size_t chunkBytes;
    int interlace = PNG_INTERLACE_NONE;
};

// A PNG of noise with flat patches (every filter finds something to do), alpha running through 0, 255 and
// everything between.
std::vector<std::uint8_t> encode(const Encoding& e, int width, int height) {
    const int channels = e.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    // Works in runs of 97 bytes: one run in three is flat, changing value only every 1000 bytes,
    // and two are noise. Bytes 0 to 96 are 0, 97 to 290 random, and 291 starts the next flat run.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i / 97) % 3 == 0 ? std::uint8_t(i / 1000) : std::uint8_t(random());
    // The first five alpha bytes are at 3, 7, 11, 15 and 19, whose remainders by 5 are 3, 2, 1, 0
    // and 4: the third pixel becomes opaque, the fourth clear, and the others keep their value.
    // The pattern then repeats.
    if (channels == 4)
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : pixels[i];
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here instead of returning, so this has to come
    // before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << e.name;
        return {};
    }
    png_set_write_fn(png, &out, appendTo, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, e.colourType, e.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, e.filters);
    // libpng sends out an IDAT chunk when this buffer is full, so its size limits the data in a
    // chunk.
    png_set_compression_buffer_size(png, e.chunkBytes);
    // The background colour adds a chunk between IHDR and IDAT that a reader has to step over; it
    // does not change the pixels.
    png_color_16 background{0, 10, 20, 30, 0};
    png_set_bKGD(png, info, &background);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The pointers lead into pixels, which must keep its size until the image is written.
    for (int y = 0; y < height; ++y)
        rows.push_back(pixels.data() + std::size_t(y) * std::size_t(width) * std::size_t(channels));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The offset of a chunk's type, or 0.
std::size_t chunkAt(const std::vector<std::uint8_t>& png, const char* type) {
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the body and a
    // 4-byte CRC, hence 12 + length to the next one. The earliest type is at offset 12, so 0 is
    // free to mean not found.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                             std::size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, type, 4) == 0)
            return at + 4;
        at += 12 + length;
    }
    return 0;
}

// Puts the high byte first, as PNG stores its numbers: 300 becomes 0, 0, 1, 44.
void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}

// A plain RGB PNG of the size whose only IDAT chunk holds `compressed`, every chunk's CRC right.
std::vector<std::uint8_t> withImageData(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint8_t>& compressed) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& body) {
        // Kept as an index because the resize may move the buffer.
        std::size_t at = png.size();
        png.resize(at + 12 + body.size());
        putBigEndian(png.data() + at, std::uint32_t(body.size()));
        std::memcpy(png.data() + at + 4, type, 4);
        std::copy(body.begin(), body.end(), png.begin() + std::ptrdiff_t(at + 8));
        // The CRC covers the type and the body but not the length, so it starts at at + 4 and
        // takes four bytes more than the body.
        putBigEndian(png.data() + at + 8 + body.size(),
                     std::uint32_t(crc32(0, png.data() + at + 4, uInt(body.size() + 4))));
    };
    std::vector<std::uint8_t> header(13, 0);
    putBigEndian(header.data(), width);
    putBigEndian(header.data() + 4, height);
    // Eight bits a channel, colour type 2 (RGB). The three bytes left at 0 stand for deflate, the
    // standard filter method and no interlacing.
    header[8] = 8;
    header[9] = 2;
    chunk("IHDR", header);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw) {
    // compressBound() gives the worst case; compress2() then replaces size with the length really
    // used, to which the vector is cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

// Each filter alone and all mixed, RGB and RGBA, in one IDAT chunk or hundreds, over a height that takes
// several blocks of rows: the same pixels as cairo's reader, to the bit.
TEST(PlainPng, ReadsTheSamePixelsAsCairo) {
    const std::pair<int, const char*> filters[] = {
        {PNG_FILTER_NONE, "no filter"}, {PNG_FILTER_SUB, "sub"},
        {PNG_FILTER_UP, "up"},          {PNG_FILTER_AVG, "average"},
        {PNG_FILTER_PAETH, "Paeth"},    {PNG_ALL_FILTERS, "all filters, small chunks"},
    };
    for (int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (const auto& [filter, name] : filters) {
            const Encoding e{name, colourType, filter, std::size_t(filter == PNG_ALL_FILTERS ? 100 : 8192)};
            SCOPED_TRACE(std::string(colourType == PNG_COLOR_TYPE_RGB ? "RGB, " : "RGBA, ") + name);
            // An RGB row of 301 pixels has 903 bytes, not a multiple of 4, so a reader working in
            // wider steps also meets a remainder.
            std::vector<std::uint8_t> png = encode(e, 301, 700);
            Pixels plain(detail::decodePlainPng(png.data(), png.size()));
            ASSERT_TRUE(plain.surface) << "a plain PNG is read without cairo";
            std::vector<std::uint32_t> expected = cairoPixels(png);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(surfacePixels(plain.surface) == expected);
            ImagePtr image = Image::decode(png);
            ASSERT_TRUE(image);
            EXPECT_TRUE(surfacePixels(image->surface()) == expected);
        }
}

// The pictures the program ships, whichever reader takes each.
TEST(PlainPng, ShippedPicturesReadAsCairoReadsThem) {
    int read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(SARVIK_SOURCE_DIR) / "Resources")) {
        if (entry.path().extension() != ".png")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint32_t> expected = cairoPixels(png);
        ImagePtr image = Image::decode(png);
        // A picture that cairo cannot read passes too, provided Image::decode() gives none either.
        ASSERT_EQ(bool(image), !expected.empty()) << entry.path();
        if (image) {
            EXPECT_TRUE(surfacePixels(image->surface()) == expected) << entry.path();
        }
        ++read;
    }
    // Without this the test would pass when the walk finds no pictures at all.
    EXPECT_GT(read, 10);
}

// A damaged file gives no image (neither reader takes it), and what the plain reader leaves to cairo
// (interlaced here) still reads.
TEST(PlainPng, DamagedFilesGiveNoImageAndOtherKindsStillRead) {
    const Encoding rgb{"RGB", PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 512};
    const std::vector<std::uint8_t> good = encode(rgb, 40, 30);
    ASSERT_TRUE(Image::decode(good));

    std::vector<std::uint8_t> flipped = good;
    // The offset is that of the type, so + 10 is the seventh byte of the body: one compressed bit
    // changes and the chunk's CRC no longer fits.
    flipped[chunkAt(flipped, "IDAT") + 10] ^= 0x40;
    // The chunk begins with its length, four bytes before its type, so this drops IEND whole and
    // keeps all the image data.
    std::vector<std::uint8_t> withoutEnd(good.begin(),
                                         good.begin() + std::ptrdiff_t(chunkAt(good, "IEND") - 4));
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    std::vector<std::uint8_t> badHeader = good;
    // Changes the high byte of the width, 40, to make it 2130706472, and leaves the header's CRC
    // as it was.
    badHeader[chunkAt(badHeader, "IHDR") + 4] = 0x7f;
    for (const auto* damaged : {&flipped, &withoutEnd, &cut, &badHeader}) {
        EXPECT_FALSE(detail::decodePlainPng(damaged->data(), damaged->size()));
        EXPECT_FALSE(Image::decode(*damaged));
    }

    const Encoding interlaced{"RGBA, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, PNG_ALL_FILTERS, 512,
                              PNG_INTERLACE_ADAM7};
    std::vector<std::uint8_t> other = encode(interlaced, 40, 30);
    // Null here means that the kind of file is declined, not that it is damaged.
    EXPECT_FALSE(detail::decodePlainPng(other.data(), other.size()));
    ImagePtr back = Image::decode(other);
    ASSERT_TRUE(back);
    EXPECT_TRUE(surfacePixels(back->surface()) == cairoPixels(other));
}

// Files whose chunks are all sound but whose compressed image is not the image: the plain reader takes none
// of them, and the image, if any, is cairo's reading.
TEST(PlainPng, ImageDataThatDoesNotFitTheHeaderIsLeftToCairo) {
    // Each row has one filter byte before its pixels: 20 * 3 + 1 = 61 bytes, 732 for the 12 rows.
    constexpr std::uint32_t width = 20, height = 12, rowBytes = width * 3 + 1;
    std::vector<std::uint8_t> raw(rowBytes * height);
    // The filter bytes run from 0 to 4 and start again at row 5, so all five filters occur.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = i % rowBytes == 0 ? std::uint8_t(i / rowBytes % 5) : std::uint8_t(i * 7);
    const std::vector<std::uint8_t> good = withImageData(width, height, deflated(raw));
    // The unspoilt stream has to be accepted first, or the refusals below could be due to
    // withImageData() itself.
    Pixels sound(detail::decodePlainPng(good.data(), good.size()));
    ASSERT_TRUE(sound.surface);
    EXPECT_TRUE(surfacePixels(sound.surface) == cairoPixels(good));

    std::vector<std::uint8_t> rowShort(raw.begin(), raw.end() - rowBytes), rowLong = raw, unknownFilter = raw;
    rowLong.insert(rowLong.end(), raw.begin(), raw.begin() + rowBytes);
    // This is the filter byte of row 3; PNG defines only 0 to 4.
    unknownFilter[rowBytes * 3] = 5;
    std::vector<std::uint8_t> trailing = deflated(raw), badChecksum = deflated(raw),
                              cutStream = deflated(raw);
    trailing.push_back(0);
    // A zlib stream ends in a four-byte checksum of the unpacked data, so the pixels still unpack
    // in full and only the check fails.
    badChecksum.back() ^= 1;
    // Takes the four checksum bytes and the last two of the compressed data.
    cutStream.resize(cutStream.size() - 6);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"a row short", deflated(rowShort)},
        {"a row too many", deflated(rowLong)},
        {"unknown filter", deflated(unknownFilter)},
        {"bytes after the stream", trailing},
        {"wrong checksum", badChecksum},
        {"stream cut short", cutStream},
    };
    for (const auto& [name, compressed] : cases) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> png = withImageData(width, height, compressed);
        EXPECT_FALSE(detail::decodePlainPng(png.data(), png.size()));
        ImagePtr image = Image::decode(png);
        std::vector<std::uint32_t> expected = cairoPixels(png);
        ASSERT_EQ(bool(image), !expected.empty());
        if (image) {
            EXPECT_TRUE(surfacePixels(image->surface()) == expected);
        }
    }
}
