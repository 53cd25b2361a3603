/*
 * Reads barcodes out of camera frames and draws text as barcodes through a ZXing library opened on
 * first use. Reading and drawing both go through one shared table of function pointers, and both
 * give up when that table holds an error. A drawn code travels as a plain grey bitmap, which can
 * then become a Cairo image for the screen or a grey camera frame that can be fed back to the
 * reader.
 */
#include "Platform/Device/BarcodeDecoder.h"

#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Graphics/Image.h"

#include <cairo.h>

// Result::text() as UTF-8 (without it, this version's text() is a wide string and utf8() is private).
#define ZX_USE_UTF8 1
#include <BarcodeFormat.h>
#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <ReadBarcode.h>

#include <exception>
#include <type_traits>

namespace device {

namespace {

// ZXing is opened when a first code is read or drawn (the scanner and the cards) rather than linked: a start
// shows no code, and linking bound its seven hundred relocations at every start. Its four functions that the
// headers leave out of line are taken by their C++ names, their types checked against the declarations; the
// two members are called as functions that take the object first, which is how the platform's C++ calls them.
template <class Member> struct MemberAsFunction;
// Matches const member functions alone; a non-const member finds no definition of the primary
// template and fails to compile.
template <class Result, class Object, class... Arguments>
struct MemberAsFunction<Result (Object::*)(Arguments...) const> {
    using type = Result (*)(const Object*, Arguments...);
};

struct ZXingLibrary {
    // The cast picks one overload of ReadBarcode. Inside decltype it is not evaluated, so naming
    // the function here creates no link-time reference to it.
    decltype(static_cast<ZXing::Result (*)(const ZXing::ImageView&, const ZXing::DecodeHints&)>(
        &ZXing::ReadBarcode)) readBarcode = nullptr;
    decltype(static_cast<const char* (*)(ZXing::BarcodeFormat)>(&ZXing::ToString)) formatName = nullptr;
    // Result::utf8(), private, as the inline text() that calls it is typed.
    MemberAsFunction<decltype(&ZXing::Result::text)>::type resultText = nullptr;
    MemberAsFunction<decltype(static_cast<ZXing::BitMatrix (ZXing::MultiFormatWriter::*)(
        const std::string&, int, int) const>(&ZXing::MultiFormatWriter::encode))>::type encode = nullptr;
    // Opening and binding both report here. Callers must find it empty before calling through any
    // of the pointers, which stay null when the library does not open.
    std::string error;
};

const ZXingLibrary& zxing() {
    // Initialised once, even with several threads calling; a failed open is remembered too and not
    // tried again.
    static const ZXingLibrary library = [] {
        ZXingLibrary library;
        void* handle = fnd::dynamic::open("libZXing.so.2", library.error);
        if (!handle)
            return library;
        // Casts the raw address to whatever type the field was declared with, so the declarations
        // in ZXingLibrary decide how the calls are made.
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                fnd::dynamic::symbol(handle, name, library.error));
        };
        // These mangled names encode the parameter types but not the return types, so a changed
        // return type would still bind. The names and the field declarations have to be changed
        // together.
        bind(library.readBarcode, "_ZN5ZXing11ReadBarcodeERKNS_9ImageViewERKNS_11DecodeHintsE");
        bind(library.formatName, "_ZN5ZXing8ToStringENS_13BarcodeFormatE");
        bind(library.resultText, "_ZNK5ZXing6Result4utf8B5cxx11Ev");
        bind(library.encode, "_ZNK5ZXing17MultiFormatWriter6encodeERKNSt7__cxx1112basic_stringIcSt11char_"
                             "traitsIcESaIcEEEii");
        return library;
    }();
    return library;
}

} // namespace

std::optional<BarcodeResult> decodeBarcode(const CameraFrame& frame, int rotation) {
    const ZXingLibrary& zx = zxing();
    if (!zx.error.empty())
        return std::nullopt;
    // The view points into the frame's own pixels without copying them, so the frame must outlive
    // the read.
    ZXing::ImageView view(frame.grey().data(), frame.width(), frame.height(), ZXing::ImageFormat::Lum);
    // Brings any angle into 0 to 359, negative ones included: -90 gives -90, then 270, then 270.
    // An angle that is not a quarter turn, such as 45, leaves the view as it is.
    int turn = ((rotation % 360) + 360) % 360;
    if (turn == 90 || turn == 180 || turn == 270)
        view = view.rotated(turn);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    ZXing::Result result = zx.readBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return BarcodeResult{zx.resultText(&result), zx.formatName(result.format())};
}

std::optional<BarcodeBitmap> encodeBarcode(std::string_view text, BarcodeSymbology symbology, int width, int height,
                                           std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<BarcodeBitmap> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    if (text.empty())
        return fail("no text to encode");
    if (width <= 0 || height <= 0)
        return fail("no room for the code");
    // Asked for after the argument checks, so that an empty text or size does not open the
    // library.
    const ZXingLibrary& zx = zxing();
    if (!zx.error.empty())
        return fail(zx.error);
    auto format = symbology == BarcodeSymbology::QRCode ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code39;
    // The writer throws for text the symbology cannot hold; the catch below turns that into a
    // reason for the caller.
    try {
        ZXing::MultiFormatWriter writer(format);
        writer.setMargin(symbology == BarcodeSymbology::QRCode ? 4 : 10);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        ZXing::BitMatrix matrix = zx.encode(&writer, std::string(text), width, height);
        BarcodeBitmap bitmap;
        // The size comes from the matrix rather than from the arguments, so the pixel count fits
        // what the writer really returned.
        bitmap.width = matrix.width();
        bitmap.height = matrix.height();
        bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
        // Set modules become 0 and clear ones 255. In a bitmap 100 wide, the pixel at x 3, y 2
        // lands at index 203.
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = matrix.get(x, y) ? 0 : 255;
        return bitmap;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

gfx::ImagePtr imageWithBarcodeBitmap(const BarcodeBitmap& bitmap) {
    // Also refuses a pixel array shorter than the size claims, which the loop below would read
    // past. Widening before multiplying keeps the product from overflowing int.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * bitmap.height)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, or
    // it may go on using stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height; ++y) {
        // Rows are stepped by Cairo's stride in bytes, which may be larger than four times the
        // width.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < bitmap.width; ++x) {
            std::uint32_t grey = bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x];
            // Repeats the grey in red, green and blue under full alpha: 0 becomes 0xFF000000 and
            // 255 becomes 0xFFFFFFFF. At full alpha Cairo's premultiplied colours equal the plain
            // ones.
            row[x] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::make_shared<gfx::Image>(surface, 1.0);
}

CameraFramePtr frameWithBarcodeBitmap(const BarcodeBitmap& bitmap) {
    return CameraFrame::fromGrey(bitmap.width, bitmap.height, bitmap.pixels);
}

} // namespace device
