// Barcodes read from camera frames and written as pictures (ZXing-cpp): every symbology the library knows is
// looked for, turned codes included; the text is the code's content as UTF-8.
#pragma once

#include "Platform/Device/CameraFrame.h"
#include "Platform/Graphics/Forward.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

struct BarcodeResult {
    std::string text;
    // The symbology's name ("QRCode", "Code39", "EAN-13", ...).
    std::string format;
};

// The first code found in the frame's grey pixels, turned by `rotation` degrees (0, 90, 180, 270: how the
// picture is turned relative to the screen) before it is searched; nothing when there is none.
std::optional<BarcodeResult> decodeBarcode(const CameraFrame& frame, int rotation = 0);

enum class BarcodeSymbology { QRCode, Code39 };

// A code drawn in one byte a pixel (0 black, 255 white), row after row.
struct BarcodeBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The text as the symbology at the pixel size (the writer keeps the code's proportions inside it, with its
// quiet zone); nothing, with a reason, when the symbology cannot hold the text or the size is empty.
std::optional<BarcodeBitmap> encodeBarcode(std::string_view text, BarcodeSymbology symbology, int width, int height,
                                           std::string* error = nullptr);
// The bitmap as an opaque image of scale 1, one bitmap pixel a point; null for an empty bitmap.
gfx::ImagePtr imageWithBarcodeBitmap(const BarcodeBitmap& bitmap);
// The bitmap as a grey camera frame, for a simulated camera.
CameraFramePtr frameWithBarcodeBitmap(const BarcodeBitmap& bitmap);

} // namespace device
