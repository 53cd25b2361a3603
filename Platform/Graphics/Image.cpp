/*
 * Holds pictures as cairo surfaces together with a scale and an orientation, and converts them
 * from and to PNG and JPEG data. Decoding picks the format by the leading bytes, checks the
 * dimensions against a pixel limit and delivers 32-bit premultiplied pixels, shrinking a picture
 * where needed and lowering its scale to match. Orientation is kept beside the pixels and not
 * applied to them: size() accounts for it, and orientationTransform gives the matrix that shows
 * the picture upright. Variants of an image share one surface through cairo's reference count.
 * libjpeg reports errors by a long jump back into the decoding or encoding function, which shapes
 * the cleanup there.
 */
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/CairoSupport.h"
#include "Platform/Graphics/PlainPng.h"

#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <optional>
#include <png.h>
#include <utility>
#include <vector>

// libjpeg is opened when a first JPEG is read or written (photos of the web and the camera): the shipped
// pictures are PNGs, and linking it cost each start its loading and relocation.
#define SARVIK_JPEG_FUNCTIONS(X)                                                                             \
    X(jpeg_std_error)                                                                                        \
    X(jpeg_CreateDecompress)                                                                                 \
    X(jpeg_destroy_decompress)                                                                               \
    X(jpeg_mem_src)                                                                                          \
    X(jpeg_save_markers)                                                                                     \
    X(jpeg_read_header)                                                                                      \
    X(jpeg_calc_output_dimensions)                                                                           \
    X(jpeg_start_decompress)                                                                                 \
    X(jpeg_read_scanlines)                                                                                   \
    X(jpeg_finish_decompress)                                                                                \
    X(jpeg_CreateCompress)                                                                                   \
    X(jpeg_destroy_compress)                                                                                 \
    X(jpeg_mem_dest)                                                                                         \
    X(jpeg_set_defaults)                                                                                     \
    X(jpeg_set_quality)                                                                                      \
    X(jpeg_start_compress)                                                                                   \
    X(jpeg_write_scanlines)                                                                                  \
    X(jpeg_finish_compress)

namespace gfx {

// Takes over the caller's reference to the surface, which the destructor gives back. Code that
// keeps its own use of the surface must pass an added reference, as withScale does. A scale of
// zero or less becomes 1, so size() can divide by it.
Image::Image(cairo_surface_t* surface, double scale, ImageOrientation orientation)
    : surface_(surface), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

Image::~Image() {
    cairo_surface_destroy(surface_);
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_);
}
int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_);
}

// True for the four orientations that include a quarter turn, where the shown width is the stored
// height.
bool Image::isRotated() const {
    switch (orientation_) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return true;
    default:
        return false;
    }
}

// In points and as shown: 300 x 200 stored pixels at scale 2 are 150 x 100, and 100 x 150 when the
// orientation is Right.
Size Image::size() const {
    Size s{pixelWidth() / scale_, pixelHeight() / scale_};
    return isRotated() ? Size{s.height, s.width} : s;
}

// Shares the pixels and changes only how they are measured. The caps set by stretchable are not
// handed on, so stretchable has to come last in a chain of such calls.
ImagePtr Image::withScale(double scale) const {
    return std::make_shared<Image>(cairo_surface_reference(surface_), scale, orientation_);
}

ImagePtr Image::withOrientation(ImageOrientation orientation) const {
    return std::make_shared<Image>(cairo_surface_reference(surface_), scale_, orientation);
}

ImagePtr Image::stretchable(int leftCapWidth, int topCapHeight) const {
    auto image = std::make_shared<Image>(cairo_surface_reference(surface_), scale_, orientation_);
    // Negative caps are raised to 0.
    image->leftCap_ = std::max(0, leftCapWidth);
    image->topCap_ = std::max(0, topCapHeight);
    return image;
}

// Coordinates are stored pixels, before scale and orientation; outside the surface the answer is
// the clear colour.
Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    // Cairo may hold back drawing, so the surface has to be flushed before its memory is read
    // directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    std::uint32_t v;
    std::memcpy(&v, data + y * cairo_image_surface_get_stride(surface_) + x * 4, 4);
    double a = (v >> 24) / 255.0;
    // A fully transparent pixel has no colour to recover, and the division by alpha below needs a
    // value other than zero.
    if (a == 0)
        return Color::clear();
    // Cairo stores colour multiplied by alpha, so it is divided out: a stored red of 64 with alpha
    // 128 gives 0.5. The cap at 1 catches a channel stored larger than its alpha.
    auto channel = [&](int shift) { return std::min(1.0, ((v >> shift) & 0xff) / 255.0 / a); };
    return Color::rgb(channel(16), channel(8), channel(0), a);
}

// Looks at the pixels and not at the format, since opaque pictures are kept as ARGB32 too. It
// stops at the first pixel that is not opaque, so an opaque picture costs a full scan.
bool Image::hasAlpha() const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < pixelHeight(); ++y) {
        const unsigned char* row = data + y * stride;
        for (int x = 0; x < pixelWidth(); ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            if ((v >> 24) != 0xff)
                return true;
        }
    }
    return false;
}

// Width and height are pixels: 200 x 100 at scale 2 makes an image of 100 x 50 points. A side of
// zero or less gives null.
ImagePtr Image::filled(int width, int height, const Color& color, double scale) {
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    detail::setSourceColor(cr, color);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::make_shared<Image>(surface, scale);
}

namespace {

// Borrows the bytes, which must outlive the read; offset never passes size.
struct ReadCursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // Compares with what is left, as offset + length could wrap around. A request that cannot be
    // met in full fails and copies nothing, so a truncated file ends as a read error.
    if (cursor->size - cursor->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->data + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

cairo_surface_t* detail::readPngWithCairo(const std::uint8_t* data, std::size_t size) {
    ReadCursor cursor{data, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
    // Cairo returns an error surface and not null on failure, so the status is what tells; that
    // surface is released as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

namespace {

// Appends to the vector behind closure, as cairo hands over the encoded file piece by piece.
cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<std::uint8_t>*>(closure)->insert(
        static_cast<std::vector<std::uint8_t>*>(closure)->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Tries the plain decoder first and falls back to cairo when that returns null. The caller owns
// the resulting surface.
cairo_surface_t* decodePNG(const std::uint8_t* data, std::size_t size) {
    if (cairo_surface_t* plain = detail::decodePlainPng(data, size))
        return plain;
    cairo_surface_t* s = detail::readPngWithCairo(data, size);
    if (!s)
        return nullptr;
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32)
        return s;
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) {
        // Cairo fills the unused byte of an opaque PNG's pixels with 0xff: they are already opaque ARGB32,
        // so the same pixels are taken as such (no copy of a screen-sized image at launch). The new surface
        // keeps the decoded one alive.
        static cairo_user_data_key_t decodedKey;
        // A surface made over existing memory does not own it, so the pixels stay valid only while
        // s lives.
        cairo_surface_t* argb = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(s), CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
            cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s));
        // Attaching s as user data makes cairo destroy it together with argb. If either step
        // fails, s still belongs to this function and the copy below is made from it.
        if (cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_set_user_data(argb, &decodedKey, s, [](void* decoded) {
                cairo_surface_destroy(static_cast<cairo_surface_t*>(decoded));
            }) == CAIRO_STATUS_SUCCESS)
            return argb;
        cairo_surface_destroy(argb);
    }
    // Grey PNGs come in other formats; every image is ARGB32 from here on.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                       cairo_image_surface_get_height(s));
    // Painting lets cairo convert the pixel format; afterwards the decoded surface is no longer
    // needed.
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return argb;
}

SARVIK_DYNAMIC_TABLE(JpegLibrary, SARVIK_JPEG_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(JpegLibrary, jpegLibrary, "libjpeg.so.62", SARVIK_JPEG_FUNCTIONS)

// The library, or null (its reason logged once) when it cannot be opened.
const JpegLibrary* jpeg() {
    // The static initialiser runs once, so a failed load is remembered and later calls return null
    // without another log line.
    static const bool loaded = [] {
        if (!jpegLibrary().error.empty())
            fnd::log("JPEG pictures cannot be read or written: {}", jpegLibrary().error);
        return jpegLibrary().error.empty();
    }();
    return loaded ? &jpegLibrary() : nullptr;
}

// base has to stay the first member: libjpeg only knows a pointer to it, and jpegFail casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands at the setjmp of the running
// decode or encode and skips C++ destructors, so no object that needs one may be alive across a
// libjpeg call there.
void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Takes libjpeg's warnings and trace messages and drops them, so damage that the library can work
// around does not stop decoding.
void jpegSilence(j_common_ptr, int) {}

// The EXIF orientation tag (1 to 8) of an APP1 marker, or 1.
int exifOrientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        // 14 bytes are the 6 of the Exif mark and the 8 of the TIFF header after it, so the header
        // can be read without further checks.
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        // Offsets inside the block count from the TIFF header, hence the base after the mark.
        const std::uint8_t* tiff = m->data + 6;
        std::size_t length = m->data_length - 6;
        bool little = tiff[0] == 'I';
        // Both readers return 0 when the value would reach past the block, so a bad directory
        // offset yields a count of 0 and the loop does not run.
        auto u16 = [&](std::size_t at) -> unsigned {
            if (at + 2 > length)
                return 0;
            return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
        };
        auto u32 = [&](std::size_t at) -> std::size_t {
            if (at + 4 > length)
                return 0;
            return little
                       ? tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | std::size_t(tiff[at + 3]) << 24
                       : std::size_t(tiff[at]) << 24 | tiff[at + 1] << 16 | tiff[at + 2] << 8 | tiff[at + 3];
        };
        // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with its
        // 2-byte entry count.
        std::size_t ifd = u32(4);
        unsigned count = u16(ifd);
        for (unsigned i = 0; i < count; ++i) {
            // Entries are 12 bytes each: with the directory at 8, entry 0 starts at 10 and entry 1
            // at 22.
            std::size_t entry = ifd + 2 + i * 12;
            if (entry + 12 > length)
                break;
            if (u16(entry) == 0x0112) {
                // The value lies 8 bytes into the entry, after tag, type and count. Anything
                // outside 1 to 8 is taken as upright.
                unsigned value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
    }
    return 1;
}

// Values 5 to 8 are those with a quarter turn, which isRotated reports; 1 and unknown values mean
// Up.
ImageOrientation orientationFromExif(int value) {
    switch (value) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
// fit an int. The bytes 00 00 01 2C give 300.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The parameters are 64 bits wide so that the product of two 32-bit sides cannot wrap: 65536 x
// 65536 would be 0 in 32 bits. Zero sides are refused too.
bool fitsPixelLimit(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width * height <= Image::maxPixels;
}

// The widest or tallest image surface cairo makes.
constexpr std::uint32_t kLargestSurfaceSide = 32767;

// The size the PNG's header (its first chunk, IHDR) declares, when the decoder takes it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> acceptablePngSize(const std::uint8_t* data,
                                                                         std::size_t size) {
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height. decode has already compared the signature.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // Checked on the header alone, so an oversized picture is refused before memory is taken for
    // its pixels.
    const std::uint32_t width = bigEndian32(data + 16), height = bigEndian32(data + 20);
    if (fitsPixelLimit(width, height))
        return std::pair{width, height};
    fnd::log("A PNG of {} x {} pixels was refused: more than {} pixels", width, height, Image::maxPixels);
    return std::nullopt;
}

// A PNG within the pixel limit but longer a side than a surface can be (a 99000 x 241 strip): read whole
// through libpng and shrunk by the smallest whole factor that fits, each pixel the mean of its block, as a
// large JPEG is decoded smaller. `reduction` receives the factor.
cairo_surface_t* decodeLongPNG(const std::uint8_t* data, std::size_t size, unsigned& reduction) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return nullptr;
    // Asks libpng for four bytes a pixel in the order blue, green, red, alpha, whatever the file
    // holds; the colour is not yet multiplied by alpha.
    image.format = PNG_FORMAT_BGRA;
    const std::uint32_t width = image.width, height = image.height;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    // Starts at 2 because decode comes here only when a side is too long. For 99000 x 241, factor
    // 3 gives 33000, still above 32767, and 4 gives 24750. Rounding up keeps the leftover pixels
    // at the edge, so 241 becomes 61.
    for (reduction = 2; (width + reduction - 1) / reduction > kLargestSurfaceSide ||
                        (height + reduction - 1) / reduction > kLargestSurfaceSide;
         ++reduction) {
    }
    const std::uint32_t outWidth = (width + reduction - 1) / reduction;
    const std::uint32_t outHeight = (height + reduction - 1) / reduction;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(outWidth), int(outHeight));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t oy = 0; oy < outHeight; ++oy) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + std::size_t(oy) * stride);
        for (std::uint32_t ox = 0; ox < outWidth; ++ox) {
            // count is needed because blocks at the right and bottom edges may be cut short: at
            // factor 4, the last row of a picture 241 high covers only source row 240. Colour is
            // multiplied by alpha before it is summed, so hidden colour in transparent pixels does
            // not tint the mean.
            std::uint64_t sum[4] = {0, 0, 0, 0}, count = 0;
            for (std::uint32_t y = oy * reduction; y < std::min(height, (oy + 1) * reduction); ++y)
                for (std::uint32_t x = ox * reduction; x < std::min(width, (ox + 1) * reduction); ++x) {
                    const std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
                    // Premultiplied, as cairo keeps colour.
                    for (int c = 0; c < 3; ++c)
                        sum[c] += std::uint64_t(p[c]) * p[3] / 255;
                    sum[3] += p[3];
                    ++count;
                }
            // The sums are in the order blue, green, red, alpha and are packed with alpha in the
            // top byte, as ARGB32 expects.
            row[ox] = std::uint32_t(sum[3] / count) << 24 | std::uint32_t(sum[2] / count) << 16 |
                      std::uint32_t(sum[1] / count) << 8 | std::uint32_t(sum[0] / count);
        }
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// `reduction`: how many times smaller than its own size the JPEG is decoded (1, 2, 4 or 8).
cairo_surface_t* decodeJPEG(const std::uint8_t* data, std::size_t size, ImageOrientation& orientation,
                            unsigned& reduction) {
    const JpegLibrary* lib = jpeg();
    if (!lib)
        return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = lib->jpeg_std_error(&error.base);
    error.base.error_exit = jpegFail;
    error.base.emit_message = jpegSilence;
    // Assigned after setjmp and read after a jump; without volatile its value would be
    // indeterminate by then.
    cairo_surface_t* volatile surface = nullptr;
    // setjmp returns 0 at first and 1 when jpegFail jumps here, so this block is the cleanup for
    // an error in the libjpeg calls below.
    if (setjmp(error.jump)) {
        lib->jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    lib->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    lib->jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // libjpeg discards application markers unless told beforehand, so this must precede
    // jpeg_read_header, or exifOrientation would find nothing.
    lib->jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    lib->jpeg_read_header(&info, TRUE);
    // This format of libjpeg-turbo writes an alpha of 0xff, which makes the rows valid opaque
    // ARGB32 pixels with no conversion.
    info.out_color_space = JCS_EXT_BGRA;
    // The decoder scales by eighths as it goes: a large photo costs only the pixels kept.
    for (reduction = 1; reduction <= 8; reduction *= 2) {
        info.scale_num = 1;
        info.scale_denom = reduction;
        // Works out the output size for this scale without decoding, so trying a factor is cheap:
        // 6000 x 4000 at factor 2 gives 3000 x 2000.
        lib->jpeg_calc_output_dimensions(&info);
        if (fitsPixelLimit(info.output_width, info.output_height))
            break;
    }
    // The loop leaves 16 here when not even an eighth fits.
    if (reduction > 8) {
        fnd::log("A JPEG of {} x {} pixels was refused: more than {} pixels at an eighth of its size",
                 info.image_width, info.image_height, Image::maxPixels);
        lib->jpeg_destroy_decompress(&info);
        return nullptr;
    }
    lib->jpeg_start_decompress(&info);
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    // Also reached when a side is longer than cairo allows. The jump shares the cleanup above,
    // which releases the error surface and the decompressor.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        std::longjmp(error.jump, 1);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        // Rows are decoded straight into the surface, whose stride may be larger than the pixels
        // of a row; jpeg_read_scanlines advances output_scanline.
        JSAMPROW row = pixels + std::size_t(info.output_scanline) * stride;
        lib->jpeg_read_scanlines(&info, &row, 1);
    }
    // Has to come before jpeg_finish_decompress, which releases the saved markers.
    orientation = orientationFromExif(exifOrientation(info.marker_list));
    lib->jpeg_finish_decompress(&info);
    lib->jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

ImagePtr Image::decode(const std::vector<std::uint8_t>& data, double scale) {
    return decode(data.data(), data.size(), scale);
}

// The content decides the format and file names play no part; data that is neither PNG nor JPEG
// gives null.
ImagePtr Image::decode(const std::uint8_t* data, std::size_t size, double scale) {
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) {
        const auto pngSize = acceptablePngSize(data, size);
        if (!pngSize)
            return nullptr;
        if (pngSize->first > kLargestSurfaceSide || pngSize->second > kLargestSurfaceSide) {
            unsigned reduction = 1;
            // Dividing the scale by the factor keeps the size in points: 99000 pixels at scale 1
            // become 24750 at scale 0.25, still 99000 points. JPEGs are treated alike below.
            if (cairo_surface_t* s = decodeLongPNG(data, size, reduction))
                return std::make_shared<Image>(s, scale / reduction);
            return nullptr;
        }
        if (cairo_surface_t* s = decodePNG(data, size))
            return std::make_shared<Image>(s, scale);
        return nullptr;
    }
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        ImageOrientation orientation = ImageOrientation::Up;
        unsigned reduction = 1;
        if (cairo_surface_t* s = decodeJPEG(data, size, orientation, reduction))
            return std::make_shared<Image>(s, scale / reduction, orientation);
    }
    return nullptr;
}

ImagePtr Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double scale = 1;
    auto slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.find("@3x.") != std::string::npos)
        scale = 3;
    else if (name.find("@2x.") != std::string::npos)
        scale = 2;
    return decode(data, scale);
}

// Writes the stored pixels; scale and orientation are not passed to the encoder. On failure the
// partly written data is dropped and the result is empty.
std::vector<std::uint8_t> Image::pngData() const {
    std::vector<std::uint8_t> out;
    cairo_surface_flush(surface_);
    if (cairo_surface_write_to_png_stream(surface_, writeChunk, &out) != CAIRO_STATUS_SUCCESS)
        out.clear();
    return out;
}

bool Image::writePNG(const std::string& path) const {
    std::vector<std::uint8_t> data = pngData();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return !data.empty() && bool(out);
}

// Encodes the stored pixels without recording the orientation. The result is empty when libjpeg is
// unavailable or reports an error.
std::vector<std::uint8_t> Image::jpegData(double quality) const {
    const JpegLibrary* lib = jpeg();
    if (!lib)
        return {};
    cairo_surface_flush(surface_);
    jpeg_compress_struct info;
    JpegError error;
    info.err = lib->jpeg_std_error(&error.base);
    error.base.error_exit = jpegFail;
    error.base.emit_message = jpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(error.jump)) {
        lib->jpeg_destroy_compress(&info);
        free(buffer);
        return {};
    }
    lib->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));
    // libjpeg allocates the buffer and enlarges it as needed, while freeing it is left to this
    // function. Buffer and length are final only after jpeg_finish_compress.
    lib->jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(pixelWidth());
    info.image_height = JDIMENSION(pixelHeight());
    info.input_components = 4;
    // Premultiplied colour is the colour over black, so the channels go in as they are.
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality follows.
    lib->jpeg_set_defaults(&info);
    // Quality runs from 0 to 1: 0.5 becomes 50, 0 is raised to 1 and 1.5 is lowered to 100.
    lib->jpeg_set_quality(&info, std::clamp(int(quality * 100), 1, 100), TRUE);
    lib->jpeg_start_compress(&info, TRUE);
    const unsigned char* pixels = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    while (info.next_scanline < info.image_height) {
        // The cast only satisfies the C interface, which takes non-const rows; the compressor
        // reads them.
        JSAMPROW row = const_cast<unsigned char*>(pixels + std::size_t(info.next_scanline) * stride);
        lib->jpeg_write_scanlines(&info, &row, 1);
    }
    lib->jpeg_finish_compress(&info);
    lib->jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + length);
    free(buffer);
    return out;
}

// Maps the stored w x h pixels onto the upright picture with its corner at the origin. w and h are
// the stored sides, not the swapped ones that size() reports. Turns and flips move the picture to
// negative coordinates, and the translation brings it back.
AffineTransform orientationTransform(ImageOrientation orientation, double w, double h) {
    using T = AffineTransform;
    switch (orientation) {
    case ImageOrientation::Up:
        return {};
    case ImageOrientation::Down:
        return T::rotation(M_PI).concat(T::translation(w, h));
    case ImageOrientation::Left: // stored turned 90 degrees clockwise: show it turned back
        return T::rotation(-M_PI / 2).concat(T::translation(0, w));
    case ImageOrientation::Right:
        // For 300 x 200 stored pixels, the corner (0, 200) turns to (-200, 0), and the shift by h
        // puts it at (0, 0); the result covers 200 x 300.
        return T::rotation(M_PI / 2).concat(T::translation(h, 0));
    case ImageOrientation::UpMirrored:
        return T::scaling(-1, 1).concat(T::translation(w, 0));
    case ImageOrientation::DownMirrored:
        return T::scaling(1, -1).concat(T::translation(0, h));
    case ImageOrientation::LeftMirrored:
        return T::scaling(-1, 1).concat(T::rotation(-M_PI / 2)); // the transpose
    case ImageOrientation::RightMirrored:
        return T::scaling(-1, 1).concat(T::rotation(M_PI / 2)).concat(T::translation(h, w));
    }
    // Reached only by a value outside the enumeration, which is shown as stored.
    return {};
}

} // namespace gfx
