// Decoding camera frames for the barcode reader: 640 x 480 and 1280 x 720 grey frames with a QR code (a link
// of the event, filling about half the frame's height, slightly turned as a hand holds it) and without one
// (a textured scene). Goal: under 33 ms for a 640 x 480 frame, so that the reader keeps up with a camera at
// 30 frames a second (frames that arrive while one is decoded are dropped, never queued). The floor is a pass
// over the frame's pixels, the least any decoder does.
#include "Platform/Device/BarcodeDecoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// A grey scene of the size: a soft texture, and the code turned by a few degrees in its middle when asked.
device::CameraFramePtr scene(int width, int height, bool withCode) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    unsigned seed = 11;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            grey[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(90 + 40 * std::sin(x / 37.0) * std::cos(y / 23.0) + (seed >> 16) % 24);
        }
    if (withCode) {
        int side = height / 2;
        auto code = device::encodeBarcode("http://qr.fair.example/s?hvevt=42&hvmodule=exhibitor&hvdata=12",
                                          device::BarcodeSymbology::QRCode, side, side);
        const double angle = 0.1, c = std::cos(angle), s = std::sin(angle);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double dx = x - width / 2.0, dy = y - height / 2.0;
                int u = static_cast<int>(c * dx + s * dy + code->width / 2.0);
                int v = static_cast<int>(-s * dx + c * dy + code->height / 2.0);
                if (u >= 0 && u < code->width && v >= 0 && v < code->height)
                    grey[static_cast<std::size_t>(y) * width + x] =
                        code->pixels[static_cast<std::size_t>(v) * code->width + u] ? 220 : 30;
            }
    }
    return device::CameraFrame::fromGrey(width, height, std::move(grey));
}

void BM_DecodeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool withCode = state.range(2) != 0;
    auto frame = scene(width, height, withCode);
    // The reader's rotation in portrait.
    auto first = device::decodeBarcode(*frame, 90);
    if (withCode != static_cast<bool>(first)) {
        state.SkipWithError(withCode ? "the code was not read" : "a code was read where there is none");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(device::decodeBarcode(*frame, 90));
    state.SetLabel(withCode ? "with a code" : "without a code");
}

void BM_FloorPixelPass(benchmark::State& state) {
    auto frame = scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(frame->grey().begin(), frame->grey().end(), std::uint64_t(0)));
}

} // namespace

BENCHMARK(BM_DecodeFrame)
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPixelPass)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
