#include "Platform/Device/BarcodeDecoder.h"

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

CameraFramePtr frameWithBarcodeBitmap(const BarcodeBitmap& bitmap) {
    return CameraFrame::fromGrey(bitmap.width, bitmap.height, bitmap.pixels);
}

} // namespace device
