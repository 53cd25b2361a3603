#include "Platform/Device/BarcodeDecoder.h"

#include "Platform/Graphics/Image.h"

#include <cairo.h>

// Result::text() as UTF-8 (without it, this version's text() is a wide string and utf8() is private).
#define ZX_USE_UTF8 1
#include <BarcodeFormat.h>
#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <ReadBarcode.h>

#include <exception>

namespace device {

std::optional<BarcodeResult> decodeBarcode(const CameraFrame& frame, int rotation) {
    ZXing::ImageView view(frame.grey().data(), frame.width(), frame.height(), ZXing::ImageFormat::Lum);
    int turn = ((rotation % 360) + 360) % 360;
    if (turn == 90 || turn == 180 || turn == 270)
        view = view.rotated(turn);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return BarcodeResult{result.text(), ZXing::ToString(result.format())};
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
    auto format = symbology == BarcodeSymbology::QRCode ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code39;
    try {
        ZXing::MultiFormatWriter writer(format);
        writer.setMargin(symbology == BarcodeSymbology::QRCode ? 4 : 10);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        ZXing::BitMatrix matrix = writer.encode(std::string(text), width, height);
        BarcodeBitmap bitmap;
        bitmap.width = matrix.width();
        bitmap.height = matrix.height();
        bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = matrix.get(x, y) ? 0 : 255;
        return bitmap;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

gfx::ImagePtr imageWithBarcodeBitmap(const BarcodeBitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * bitmap.height)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < bitmap.width; ++x) {
            std::uint32_t grey = bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x];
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
