// The photo booth headless: one scroll step of three overlay pages over the simulated camera (the mask
// recomputed, a frame composited), and a still of 1200 x 1600 composed with its overlay of 1200 x 1600, then
// fitted in 900 x 900 and written as the upload's JPEG copy. Goals: under 4 ms a step, under 150 ms a still.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Media/HVPhotoBoothViewController.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Device/StillCamera.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

// A frame of that size: opaque all round a transparent window.
gfx::ImagePtr frameOverlay(double width, double height) {
    gfx::BitmapContext context({width, height});
    context.setFillColor(gfx::Color::rgb(0.1, 0.2, 0.4));
    double border = width / 10;
    context.fillRect({0, 0, width, border});
    context.fillRect({0, height - border * 2, width, border * 2});
    context.fillRect({0, 0, border, height});
    context.fillRect({width - border, 0, border, height});
    return context.makeImage();
}

void BM_BoothScrollStep(benchmark::State& state) {
    auto coordinator = store::Coordinator::create(eventModel());
    coordinator->addInMemoryStore();
    auto context = store::Context::create(coordinator);
    auto module = HVPhotoBoothModule::insertInManagedObjectContext(*context);
    std::string overlays = "https://bench.test/f1.png";
    overlays += char(30);
    overlays += "https://bench.test/f2.png";
    overlays += char(30);
    overlays += "https://bench.test/f3.png";
    module->setOverlays(overlays);
    auto overlay = frameOverlay(600, 800);
    setImageLoader([overlay](const std::string&, std::function<void(gfx::ImagePtr)> done) { done(overlay); });
    auto camera = std::make_shared<device::SimulatedCamera>(device::CapturePosition::Back);
    camera->setImage(*gfx::Image::filled(640, 480, gfx::Color::rgb(0.7, 0.5, 0.3)));
    device::CaptureDevices::setSimulatedCamera(camera);
    {
        ui::Driver driver;
        auto booth = HVPhotoBoothViewController::initWithModule(module);
        ui::ViewController::setRootViewController(driver.mainWindow(),
                                                  HVNavigationControllerIPhone::make(booth));
        driver.wait(0.5);
        auto scroll = booth->scrollView();
        double width = scroll->bounds().width(), x = 0, step = width / 12;
        for (auto _ : state) {
            x += step;
            if (x > 2 * width)
                x = 0;
            scroll->setContentOffset({x, 0});
            driver.settle();
        }
        state.counters["maskRects"] = static_cast<double>(booth->maskRectangles().size());
    }
    device::CaptureDevices::setSimulatedCamera(nullptr);
    setImageLoader({});
}
BENCHMARK(BM_BoothScrollStep)->Unit(benchmark::kMillisecond);

void BM_ComposeStillAndWriteUploadCopy(benchmark::State& state) {
    auto frame = gfx::Image::filled(1200, 1600, gfx::Color::rgb(0.7, 0.5, 0.3));
    auto overlay = frameOverlay(1200, 1600);
    auto path =
        (std::filesystem::temp_directory_path() / ("booth-bench-" + std::to_string(::getpid()) + ".jpg"))
            .string();
    for (auto _ : state) {
        // What a capture does: the still as JPEG, read back, composed; then what a send does.
        auto still = device::StillCamera::stillPicture(*frame, {});
        auto jpeg = still->jpegData(0.9);
        auto picture = gfx::Image::decode(jpeg);
        auto composed = gfx::overlaidImage(picture, overlay);
        auto copy = gfx::resizedToFit(composed, {900, 900})->jpegData(0.9);
        fnd::writeFileAtomically(path,
                                 std::string_view(reinterpret_cast<const char*>(copy.data()), copy.size()));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ComposeStillAndWriteUploadCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
