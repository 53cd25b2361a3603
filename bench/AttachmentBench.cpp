// The note's media: encoding 60 s of mono 44.1 kHz sound into AAC in a CAF file (the recorder's work for a
// minute of recording), and the first-frame thumbnail of a 1920 x 1080 clip (what picking a video costs).
// Goals: the encoding at least 20 times faster than real time (under 3 s for the minute), the thumbnail under
// 100 ms. The floors: encoding into a discarded PCM copy, and opening the clip without decoding.
#include "Platform/Device/AacCafWriter.h"
#include "Platform/Device/VideoAsset.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/QuickPng.h"
#include "tests/Platform/Device/VideoClips.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rate = 44100;

// A folder of the run's files, removed when the program ends.
struct Scratch {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarvik-attachment-bench-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

std::filesystem::path scratch(const std::string& name) {
    static Scratch files;
    return files.folder / name;
}

// A voice-like minute: a few tones whose loudness moves.
const std::vector<float>& minuteOfSound() {
    static const std::vector<float> samples = [] {
        std::vector<float> out(std::size_t(Rate) * 60);
        for (std::size_t i = 0; i < out.size(); ++i) {
            double t = double(i) / Rate;
            double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.7 * t);
            out[i] = float(0.3 * envelope *
                           (std::sin(2 * std::numbers::pi * 220 * t) + 0.5 * std::sin(2 * std::numbers::pi * 660 * t)));
        }
        return out;
    }();
    return samples;
}

void BM_EncodeMinuteToAacCaf(benchmark::State& state) {
    const auto& samples = minuteOfSound();
    auto path = scratch("minute.caf").string();
    for (auto _ : state) {
        std::string error;
        auto writer = device::AacCafWriter::create(path, Rate, 1, 128000, &error);
        if (!writer) {
            state.SkipWithError(error.c_str());
            return;
        }
        // In the pieces the recorder hands over (0.05 s each).
        for (std::size_t at = 0; at < samples.size(); at += Rate / 20)
            writer->write(samples.data() + at, std::min<std::size_t>(Rate / 20, samples.size() - at));
        writer->finish();
    }
    state.counters["x real time"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}

void BM_FloorCopyMinute(benchmark::State& state) {
    const auto& samples = minuteOfSound();
    std::vector<float> copy;
    for (auto _ : state) {
        copy.assign(samples.begin(), samples.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

std::string fullHdClip() {
    static const std::string path = [] {
        videoclips::Clip clip;
        clip.width = 1920;
        clip.height = 1080;
        clip.frames = 10;
        clip.fps = 30;
        clip.rotation = 90;
        auto file = scratch("clip.mov").string();
        return videoclips::writeClip(file, clip) ? file : std::string();
    }();
    return path;
}

void BM_FirstFrameThumbnail(benchmark::State& state) {
    auto clip = fullHdClip();
    if (clip.empty()) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    auto address = device::VideoAsset::addressForPath(clip);
    for (auto _ : state) {
        auto asset = device::VideoAsset::open(address, nullptr);
        auto image = asset ? asset->imageAtTime(0) : nullptr;
        if (!image) {
            state.SkipWithError("no first frame");
            return;
        }
        benchmark::DoNotOptimize(gfx::quickPngData(*image));
    }
}

void BM_FloorOpenClip(benchmark::State& state) {
    auto clip = fullHdClip();
    for (auto _ : state)
        benchmark::DoNotOptimize(device::VideoAsset::open(clip, nullptr));
}

} // namespace

BENCHMARK(BM_EncodeMinuteToAacCaf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCopyMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOpenClip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
