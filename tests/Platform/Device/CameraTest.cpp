/*
 * Takes camera frames from their source to the decoded text. Frames come from generated barcodes
 * or pictures on disk, pass through SimulatedCamera, and reach BarcodeCapture, which decodes on a
 * thread and reports to its delegate on the main loop. Tests that run a camera replace the clock
 * with a virtual one, while decoding takes real time and is waited for separately. The device
 * folder and the simulated camera are process-wide settings, which the test that changes them sets
 * back.
 */
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Device/V4L2Camera.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "tests/Platform/Device/BarcodeFrames.h"
#include "tests/Platform/Graphics/BlankPng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using barcodeframes::codeFrame;
using barcodeframes::emptyFrame;

namespace {

// Starts empty on each call, so pictures left by an earlier run can't change a frame count.
std::filesystem::path tempFolder(const std::string& name) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto folder = std::filesystem::path(tmp ? tmp : "/tmp") / ("camera-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A picture of one colour, written as PNG.
void writePicture(const std::filesystem::path& path, const gfx::Color& color, int width = 8, int height = 6) {
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
    // calling test goes on.
    gfx::BitmapContext context({double(width), double(height)}, 1);
    context.setFillColor(color);
    context.fillRect({0, 0, double(width), double(height)});
    ASSERT_TRUE(context.makeImage()->writePNG(path.string()));
}

// The main loop on a virtual clock for the test's life.
class VirtualTime {
public:
    VirtualTime() : clock_(std::make_shared<fnd::VirtualClock>()) {
        // Declared first in each test that uses it, this object is destroyed last, so cameras and
        // captures made after it go while the virtual clock is still current.
        previous_ = fnd::Clock::current();
        fnd::Clock::setCurrent(clock_);
    }
    ~VirtualTime() { fnd::Clock::setCurrent(previous_); }
    void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }

private:
    std::shared_ptr<fnd::VirtualClock> clock_;
    std::shared_ptr<fnd::Clock> previous_;
};

class RecordingDelegate : public device::BarcodeCaptureDelegate {
public:
    std::vector<std::string> texts;
    std::vector<std::pair<int, int>> sizes;
    void captureResult(device::BarcodeCapture&, const device::BarcodeResult& result) override {
        texts.push_back(result.text);
    }
    void captureSize(device::BarcodeCapture&, int width, int height) override { sizes.emplace_back(width, height); }
};

// Until every decode has reached the main loop (real time: decoding runs on a thread).
bool decodesSettle() {
    // The count covers the decodes of all captures, so it can be waited on even after a capture is
    // destroyed. Gives false if they haven't settled within the time limit of 20.
    return fnd::RunLoop::main().runUntil([] { return device::BarcodeCapture::decodesInFlight() == 0; }, 20);
}

} // namespace

TEST(BarcodeDecoder, ReadsTheTextAsUTF8WhateverWayTheCodeIsTurned) {
    const std::string text = "MECARD:N:Løvström,Zoë;TEL:+33 1 23;;";
    auto frame = codeFrame(text);
    ASSERT_TRUE(frame);
    // Four real turns times four rotation hints make 16 combinations. The hint often disagrees
    // with how the frame is turned, and the code must be read all the same. The accented letters
    // show that the text comes back as the same UTF-8 bytes.
    for (int quarters = 0; quarters < 4; ++quarters) {
        auto turned = barcodeframes::turned(*frame, quarters);
        for (int rotation : {0, 90, 180, 270}) {
            auto result = device::decodeBarcode(*turned, rotation);
            ASSERT_TRUE(result) << quarters << " quarters, rotation " << rotation;
            EXPECT_EQ(result->text, text);
            EXPECT_EQ(result->format, "QRCode");
        }
    }
}

TEST(BarcodeDecoder, ReadsLinearCodesAndFindsNothingWhereThereIsNone) {
    // Linear codes are drawn at a third of their width, here 600 by 200, which fits the 640 by 480
    // frame. The hint of 90 is wrong on purpose for an upright code.
    auto linear = codeFrame("BADGE-1234", 640, 480, 600, device::BarcodeSymbology::Code39);
    ASSERT_TRUE(linear);
    auto result = device::decodeBarcode(*linear, 90);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "BADGE-1234");
    EXPECT_EQ(result->format, "Code39");
    EXPECT_FALSE(device::decodeBarcode(*emptyFrame()));
    // The smallest possible frame must give no result rather than fail.
    EXPECT_FALSE(device::decodeBarcode(*emptyFrame(1, 1)));
}

TEST(BarcodeDecoder, TheWriterRefusesWhatItCannotDraw) {
    std::string error;
    EXPECT_FALSE(device::encodeBarcode("", device::BarcodeSymbology::QRCode, 100, 100, &error));
    EXPECT_FALSE(error.empty());
    // Cleared between cases, so each refusal has to write its own message.
    error.clear();
    EXPECT_FALSE(device::encodeBarcode("x", device::BarcodeSymbology::QRCode, 0, 100, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // Code 39 holds ASCII only, even in its extended mode.
    EXPECT_FALSE(device::encodeBarcode("café", device::BarcodeSymbology::Code39, 300, 100, &error));
    EXPECT_FALSE(error.empty());
    auto qr = device::encodeBarcode("hello", device::BarcodeSymbology::QRCode, 120, 120);
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width, 120);
    // One grey byte per pixel, with no padding at the row ends.
    EXPECT_EQ(qr->pixels.size(), static_cast<std::size_t>(qr->width * qr->height));
}

TEST(CameraFrame, RefusesBuffersThatDoNotHoldTheSizeAndKeepsGreyAndColour) {
    struct Case {
        int width, height;
        std::size_t bytes;
        bool rgb, valid;
    };
    // A size is valid only if both sides are positive, neither is too long, and the buffer matches
    // exactly: 2 x 2 needs 12 bytes in colour and 4 in grey. The -1 x -4 case has a product of 4
    // that matches its 4 bytes, so checking the product alone would let it through. The 20000 x 1
    // case has the right number of bytes and is refused for its length.
    for (const Case& c : {Case{2, 2, 12, true, true}, Case{2, 2, 11, true, false}, Case{2, 2, 4, false, true},
                          Case{0, 2, 0, false, false}, Case{-1, -4, 4, false, false},
                          Case{20000, 1, 20000, false, false}}) {
        std::vector<std::uint8_t> bytes(c.bytes, 10);
        auto frame = c.rgb ? device::CameraFrame::fromRGB(c.width, c.height, bytes)
                           : device::CameraFrame::fromGrey(c.width, c.height, bytes);
        EXPECT_EQ(frame != nullptr, c.valid) << c.width << "x" << c.height << " " << c.bytes;
    }
    // Pure red, green and blue keep their luma weights.
    auto colour = device::CameraFrame::fromRGB(3, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255});
    ASSERT_TRUE(colour);
    // The values fit weights of 77, 150 and 29 out of 256, rounded down: 29 * 255 / 256 is 28.9
    // and gives 28.
    EXPECT_EQ(colour->grey(), (std::vector<std::uint8_t>{76, 149, 28}));
    auto image = colour->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(1, 0), gfx::Color::rgb(0, 1, 0));
    // A picture this small isn't scaled, so the trip through an image must keep each byte.
    auto back = device::CameraFrame::fromImage(*image);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb(), colour->rgb());
}

TEST(SimulatedCamera, ShowsAFolderInNameOrderAtItsIntervalUntilStopped) {
    VirtualTime time;
    auto folder = tempFolder("folder");
    // Written in reverse order, so the order of creation can't pass for the order of names. The
    // text file must not count as a frame.
    writePicture(folder / "b.png", gfx::Color::rgb(0, 0, 1));
    writePicture(folder / "a.png", gfx::Color::rgb(1, 0, 0));
    std::ofstream(folder / "notes.txt") << "not a picture";
    auto camera = device::SimulatedCamera::fromSource(folder.string(), nullptr);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->frameCount(), 2u);
    EXPECT_FALSE(camera->hasTorch());
    EXPECT_EQ(camera->position(), device::CapturePosition::Back);

    std::vector<std::uint8_t> reds;
    // The first byte of a frame is its red value: 255 for a.png and 0 for b.png. Three intervals
    // show a, b and then a again; the extra millisecond makes sure the third tick is due.
    ASSERT_TRUE(camera->startCapture([&](const device::CameraFramePtr& f) { reds.push_back(f->rgb()[0]); },
                                     nullptr));
    time.advance(camera->frameInterval() * 3 + 0.001);
    EXPECT_EQ(reds, (std::vector<std::uint8_t>{255, 0, 255}));
    camera->stopCapture();
    time.advance(1);
    EXPECT_EQ(reds.size(), 3u);
    EXPECT_FALSE(camera->deliverFrame());
}

TEST(SimulatedCamera, ASourceDeclaresTheTorchAndBadSourcesAreRefused) {
    auto folder = tempFolder("spec");
    writePicture(folder / "code.png", gfx::Color::white());
    // Has the right extension and the first four bytes of a PNG, but no picture behind them, so
    // only decoding can tell. The \x89 escape ends at P, which is no hex digit.
    std::ofstream(folder / "broken.png") << "\x89PNG truncated";
    std::string error;
    // The torch: prefix gives the camera a torch; the rest is an ordinary path. A camera made
    // without one refuses to switch it on.
    auto torch = device::SimulatedCamera::fromSource("torch:" + (folder / "code.png").string(), &error);
    ASSERT_TRUE(torch) << error;
    EXPECT_TRUE(torch->hasTorch());
    EXPECT_TRUE(torch->setTorchOn(true));
    EXPECT_TRUE(torch->isTorchOn());
    EXPECT_FALSE(device::SimulatedCamera().setTorchOn(true));

    for (const auto& bad : {(folder / "broken.png").string(), (folder / "missing.png").string(),
                            tempFolder("empty").string()}) {
        error.clear();
        EXPECT_FALSE(device::SimulatedCamera::fromSource(bad, &error)) << bad;
        // The message must name the source that was refused.
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    // A refused source leaves the pictures as they were.
    EXPECT_FALSE(torch->setSource((folder / "missing.png").string(), nullptr));
    EXPECT_EQ(torch->frameCount(), 1u);
}

TEST(CaptureDevices, TheSimulatedCameraStandsForTheMachinesAndAFolderWithoutDevicesHasNone) {
    auto folder = tempFolder("devices");
    // Names of capture nodes that are not devices.
    std::ofstream(folder / "video0") << "";
    std::filesystem::create_directories(folder / "video1");
    device::CaptureDevices::setDeviceDirectory(folder.string());
    EXPECT_TRUE(device::CaptureDevices::devices().empty());
    EXPECT_FALSE(device::CaptureDevices::isCameraAvailable());
    EXPECT_FALSE(device::V4L2Camera::open((folder / "video0").string()));

    auto camera = std::make_shared<device::SimulatedCamera>(device::CapturePosition::Front);
    device::CaptureDevices::setSimulatedCamera(camera);
    EXPECT_TRUE(device::CaptureDevices::isCameraAvailable());
    // No camera faces back: the first one serves.
    EXPECT_EQ(device::CaptureDevices::defaultDevice(device::CapturePosition::Back), camera);
    // Both settings outlive the test, so later ones would otherwise see this camera and folder.
    device::CaptureDevices::setSimulatedCamera(nullptr);
    device::CaptureDevices::setDeviceDirectory("/dev");
}

TEST(BarcodeCapture, HandsCodesToTheDelegateOnTheMainLoopWhileItRuns) {
    VirtualTime time;
    auto camera = std::make_shared<device::SimulatedCamera>();
    camera->setFrames({codeFrame("https://fair.example/a")});
    device::BarcodeCapture capture;
    capture.setCamera(camera);
    // Rotations wrap at a full turn: 450 - 360 is 90.
    capture.setRotation(450);
    EXPECT_EQ(capture.rotation(), 90);
    std::vector<device::CameraFramePtr> previews;
    capture.setFrameObserver([&](const device::CameraFramePtr& frame) { previews.push_back(frame); });
    auto delegate = std::make_shared<RecordingDelegate>();

    // No delegate, no capture.
    capture.start();
    EXPECT_FALSE(capture.isRunning());
    // start() was asked for earlier and is remembered, so setting the delegate is enough to begin;
    // there is no second start() call.
    capture.setDelegate(delegate);
    EXPECT_TRUE(capture.isRunning());
    EXPECT_TRUE(camera->isCapturing());
    ASSERT_TRUE(camera->deliverFrame());
    EXPECT_TRUE(delegate->texts.empty()); // never inside the camera's call
    // Settling ends the decode itself; running the loop until idle then handles whatever is still
    // queued on it.
    ASSERT_TRUE(decodesSettle());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->texts, std::vector<std::string>{"https://fair.example/a"});
    // The frame's size reaches the delegate too, once for this first frame.
    EXPECT_EQ(delegate->sizes, (std::vector<std::pair<int, int>>{{640, 480}}));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(capture.latestFrame(), previews.back());

    // A burst: each frame is decoded or dropped, never queued behind another.
    for (int i = 0; i < 5; ++i)
        camera->deliverFrame();
    ASSERT_TRUE(decodesSettle());
    fnd::RunLoop::main().runUntilIdle();
    // The first frame plus the burst of five makes 6. How many are dropped depends on the speed of
    // the thread, so only the sum is fixed. Each decoded frame holds the same readable code, so
    // texts and decodes must be equal in number.
    EXPECT_EQ(capture.decodedFrames() + capture.droppedFrames(), 6u);
    EXPECT_EQ(delegate->texts.size(), capture.decodedFrames());

    // A frame decoded across a stop is not delivered, not even after the next start.
    delegate->texts.clear();
    // Stopping comes right after the frame is handed over, with its decode possibly still running.
    // The loop isn't run to idle until capture has started again, so a late result would meet a
    // running capture and must still be recognised as old.
    camera->deliverFrame();
    capture.stop();
    EXPECT_FALSE(camera->isCapturing());
    ASSERT_TRUE(decodesSettle());
    capture.start();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate->texts.empty());

    // Taking the delegate away stops the capture, and with it the camera, which then refuses to
    // deliver.
    capture.setDelegate(nullptr);
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(camera->deliverFrame());
}

TEST(BarcodeCapture, TheTorchIsTheCamerasAndAGoneDelegateGetsNothing) {
    VirtualTime time;
    auto camera = std::make_shared<device::SimulatedCamera>(device::CapturePosition::Back, true);
    camera->setFrames({codeFrame("hello")});
    {
        // The block ends the capture's life while the camera lives on, so the test can see what
        // destruction leaves behind.
        device::BarcodeCapture capture;
        EXPECT_FALSE(capture.hasTorch()); // no camera yet
        capture.setCamera(camera);
        EXPECT_TRUE(capture.hasTorch());
        capture.setTorch(true);
        EXPECT_TRUE(capture.torch());
        EXPECT_TRUE(camera->isTorchOn());
        auto delegate = std::make_shared<RecordingDelegate>();
        capture.setDelegate(delegate);
        camera->deliverFrame();
        // The test gives up its own reference between the frame and its result, so the result may
        // find no delegate to go to.
        delegate.reset();
        ASSERT_TRUE(decodesSettle());
        fnd::RunLoop::main().runUntilIdle();
        // The capture goes while a frame may still be decoding: it waits for it.
        camera->deliverFrame();
    }
    ASSERT_TRUE(decodesSettle());
    fnd::RunLoop::main().runUntilIdle();
    // Nobody called stop(): destroying the capture has to release the camera.
    EXPECT_FALSE(camera->isCapturing());
}

TEST(CameraFrame, PicturesBecomeFramesOfACamerasSizeThatStillRead) {
    // A code in a large photo: the frame is scaled to fit the camera's size, and the code still reads.
    auto code = device::encodeBarcode("MECARD:N:Quist,Ola;;", device::BarcodeSymbology::QRCode, 1500, 1500);
    ASSERT_TRUE(code);
    gfx::BitmapContext photo({4000, 3000}, 1);
    photo.setFillColor(gfx::Color::white());
    photo.fillRect({0, 0, 4000, 3000});
    // Centred: (4000 - 1500) / 2 is 1250 and (3000 - 1500) / 2 is 750. After scaling by 0.48 the
    // code is still 720 pixels wide.
    photo.drawImage(*device::imageWithBarcodeBitmap(*code), {1250, 750, 1500, 1500});
    auto frame = device::CameraFrame::fromImage(*photo.makeImage());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), device::CameraFrame::maxPictureSide);
    // 4000 x 3000 shrinks to fit a longest side of 1920, and 3000 * 1920 / 4000 is 1440. By the
    // same rule 300 x 4000 becomes 144 x 1920.
    EXPECT_EQ(frame->height(), 1440);
    auto result = device::decodeBarcode(*frame);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "MECARD:N:Quist,Ola;;");

    // A tall one fits by its height; a small one keeps its size.
    EXPECT_EQ(device::CameraFrame::fromImage(*gfx::Image::filled(300, 4000, gfx::Color::white()))->height(),
              1920);
    EXPECT_EQ(device::CameraFrame::fromImage(*gfx::Image::filled(300, 4000, gfx::Color::white()))->width(),
              144);
    EXPECT_EQ(device::CameraFrame::fromImage(*gfx::Image::filled(640, 480, gfx::Color::white()))->width(),
              640);
}

TEST(SimulatedCamera, RefusesAPictureOfMorePixelsThanTheDecoderTakes) {
    auto folder = tempFolder("huge");
    // 256 million pixels, more than ten times the limit of 24 million.
    const auto png = testpictures::blankPng(16000, 16000);
    std::ofstream(folder / "huge.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    device::SimulatedCamera camera(device::CapturePosition::Back, false);
    std::string error;
    EXPECT_FALSE(camera.setSource((folder / "huge.png").string(), &error));
    EXPECT_EQ(error,
              (folder / "huge.png").string() + ": not a PNG or JPEG picture of at most 24000000 pixels");
    std::filesystem::remove_all(folder);
}

// 23.9 megapixels in a strip longer than any surface: under the limit, and so taken.
TEST(SimulatedCamera, TakesALongPictureUnderThePixelLimit) {
    auto folder = tempFolder("strip");
    // 99000 x 241 is 23,859,000 pixels. The limit for pictures is on the area and not on a side,
    // unlike raw frame buffers, where a width of 20000 is already refused.
    const auto png = testpictures::blankPng(99000, 241);
    std::ofstream(folder / "strip.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    device::SimulatedCamera camera(device::CapturePosition::Back, false);
    std::string error;
    EXPECT_TRUE(camera.setSource((folder / "strip.png").string(), &error)) << error;
    EXPECT_EQ(camera.frameCount(), 1u);
    std::filesystem::remove_all(folder);
}
