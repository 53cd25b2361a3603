// The photo booth over the demo event with a simulated camera (back and front) showing a picture that is red
// on its left half and green on its right, and overlays of 300 x 400 points, blue round a transparent
// window, that the tests hand out when they choose.
#pragma once

#include "Base/Model/HVPhotoBoothModule.h"
#include "MediaTestSupport.h"
#include "Modules/Media/HVPhotoBoothViewController.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"

#include <map>

class PhotoBoothTest : public MediaTest {
protected:
    explicit PhotoBoothTest(ui::Device device = ui::Device::iPhone()) : MediaTest(std::move(device)) {}

    void SetUp() override {
        MediaTest::SetUp();
        // The tool bar's buttons are shipped pictures.
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        camera = std::make_shared<device::SimulatedCamera>(device::CapturePosition::Back);
        camera->setImage(*halves(120, 160));
        camera->addOtherCamera();
        device::CaptureDevices::setSimulatedCamera(camera);
        setImageLoader([this](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
            asked.push_back(url);
            if (holdOverlays)
                held[url] = std::move(done);
            else
                done(overlayPicture());
        });
        boothModule()->setIntroText("");
    }
    void TearDown() override {
        device::CaptureDevices::setSimulatedCamera(nullptr);
        held.clear();
        MediaTest::TearDown();
    }

    // Left half red, right half green.
    static gfx::ImagePtr halves(int width, int height) {
        gfx::BitmapContext context({double(width), double(height)});
        context.setFillColor(gfx::Color::rgb(1, 0, 0));
        context.fillRect({0, 0, width / 2.0, double(height)});
        context.setFillColor(gfx::Color::rgb(0, 1, 0));
        context.fillRect({width / 2.0, 0, width / 2.0, double(height)});
        return context.makeImage();
    }
    // Blue, with a transparent window from (50, 50) to (250, 350).
    static gfx::ImagePtr overlayPicture() {
        gfx::BitmapContext context({300, 400});
        context.setFillColor(gfx::Color::rgb(0, 0, 1));
        context.fillRect({0, 0, 300, 50});
        context.fillRect({0, 350, 300, 50});
        context.fillRect({0, 50, 50, 300});
        context.fillRect({250, 50, 50, 300});
        return context.makeImage();
    }

    std::shared_ptr<HVPhotoBoothModule> boothModule() const {
        return std::dynamic_pointer_cast<HVPhotoBoothModule>(event->moduleWithName("photobooth"));
    }
    // The module with that many overlays at addresses of their own.
    void setOverlayCount(int count) {
        std::string joined;
        for (int i = 0; i < count; ++i) {
            if (i)
                joined += char(30);
            joined += "https://booth.example/frame" + std::to_string(i + 1) + ".png";
        }
        boothModule()->setOverlays(joined);
    }
    // Hands the held overlay of that address over.
    void release(const std::string& url) {
        auto found = held.find(url);
        ASSERT_NE(found, held.end()) << url;
        auto done = std::move(found->second);
        held.erase(found);
        done(overlayPicture());
        driver.wait(0.1);
    }

    std::shared_ptr<HVPhotoBoothViewController> openBooth(int overlays) {
        setOverlayCount(overlays);
        booth = HVPhotoBoothViewController::initWithModule(boothModule());
        showInNavigation(booth);
        return booth;
    }
    ui::View& content() const { return *booth->mainView()->contentView(); }

    // Takes a picture and waits for the browser that shows it. A picture that is to be refused is waited
    // for two seconds: one that is taken arrives well within one, even on a busy machine.
    bool captureAndWait(double patience = 10) {
        auto before = booth->lastPhoto();
        booth->capture();
        driver.wait(0.2);
        bool arrived = fnd::RunLoop::main().runUntil([&] { return booth->lastPhoto() != before; }, patience);
        driver.wait(1);
        return arrived;
    }
    bool captureIsRefused() { return !captureAndWait(2); }

    std::shared_ptr<device::SimulatedCamera> camera;
    std::shared_ptr<HVPhotoBoothViewController> booth;
    bool holdOverlays = false;
    std::map<std::string, std::function<void(gfx::ImagePtr)>> held;
};
