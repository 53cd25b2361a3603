// Camera frames that show a code, as a camera would see a printed one: the code drawn with the library's
// writer, centred on a white frame of the camera's size.
#pragma once

#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Device/CameraFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace barcodeframes {

// `side` pixels of code (QR Code: a square) on a frame of width x height.
inline device::CameraFramePtr codeFrame(const std::string& text, int width = 640, int height = 480,
                                        int side = 300,
                                        device::BarcodeSymbology symbology = device::BarcodeSymbology::QRCode) {
    std::string error;
    int codeHeight = symbology == device::BarcodeSymbology::QRCode ? side : side / 3;
    auto code = device::encodeBarcode(text, symbology, side, codeHeight, &error);
    EXPECT_TRUE(code) << error;
    if (!code)
        return nullptr;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
    int left = (width - code->width) / 2, top = (height - code->height) / 2;
    for (int y = 0; y < code->height; ++y)
        for (int x = 0; x < code->width; ++x)
            if (left + x >= 0 && left + x < width && top + y >= 0 && top + y < height)
                grey[static_cast<std::size_t>(top + y) * width + left + x] =
                    code->pixels[static_cast<std::size_t>(y) * code->width + x];
    return device::CameraFrame::fromGrey(width, height, std::move(grey));
}

// A frame of the size with nothing to read: a soft gradient.
inline device::CameraFramePtr emptyFrame(int width = 640, int height = 480) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(96 + (x + y) % 64);
    return device::CameraFrame::fromGrey(width, height, std::move(grey));
}

// The frame turned by a quarter turns clockwise (what a camera held another way sees).
inline device::CameraFramePtr turned(const device::CameraFrame& frame, int quarters) {
    device::CameraFramePtr out = std::make_shared<device::CameraFrame>(frame);
    for (int q = 0; q < (quarters % 4 + 4) % 4; ++q) {
        int w = out->width(), h = out->height();
        std::vector<std::uint8_t> grey(out->grey().size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grey[static_cast<std::size_t>(x) * h + (h - 1 - y)] = out->grey()[static_cast<std::size_t>(y) * w + x];
        out = device::CameraFrame::fromGrey(h, w, std::move(grey));
    }
    return out;
}

} // namespace barcodeframes
