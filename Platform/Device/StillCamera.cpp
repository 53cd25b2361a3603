/*
 * Joins a capture device to a steady preview and to one-off still requests, through shared state
 * under one mutex. Frames from the device are posted to the main loop, where the preview gets the
 * frame first and then the requests waiting at that moment. A JPEG request is a still request
 * whose drawing and encoding move to a worker queue. start() has to come first, because a request
 * made while stopped is dropped and its handler not called.
 */
#include "Platform/Device/StillCamera.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"

#include <cmath>
#include <numbers>

#include <mutex>
#include <utility>
#include <vector>

namespace device {

// What the capture thread and the main loop share.
struct StillCamera::Shared {
    std::mutex mutex;
    bool running = false;
    Preview preview;
    std::vector<StillHandler> waiting;
};

StillCamera::StillCamera(std::shared_ptr<CaptureDevice> device)
    : device_(std::move(device)), shared_(std::make_shared<Shared>()) {}

StillCamera::~StillCamera() {
    stop();
}

bool StillCamera::start(Preview preview, std::string* error) {
    if (!device_) {
        if (error)
            *error = "no camera";
        return false;
    }
    {
        std::lock_guard lock(shared_->mutex);
        // Set before the device starts, since a frame may arrive while startCapture is still
        // running; a failed start puts running back to false.
        shared_->preview = std::move(preview);
        shared_->running = true;
    }
    // Weak, so that a frame still queued in the main loop does not keep the state alive once the
    // camera is gone.
    std::weak_ptr<Shared> weak = shared_;
    bool started = device_->startCapture([weak](const CameraFramePtr& frame) {
        // On the device's thread or the main loop: the work goes to the main loop either way.
        fnd::RunLoop::main().post([weak, frame] {
            auto shared = weak.lock();
            if (!shared)
                return;
            Preview preview;
            std::vector<StillHandler> stills;
            {
                std::lock_guard lock(shared->mutex);
                if (!shared->running)
                    return;
                preview = shared->preview;
                // Emptying the list here lets the callbacks run without the mutex, which is not
                // recursive: a still handler may ask for another still, and that one waits for the
                // next frame.
                stills.swap(shared->waiting);
            }
            if (preview)
                preview(frame);
            if (!stills.empty()) {
                auto picture = frame->image();
                for (auto& still : stills)
                    still(picture);
            }
        });
    }, error);
    if (!started) {
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
    }
    return started;
}

void StillCamera::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->running)
            return;
        // Frames already posted see this and are discarded; waiting requests go without a call to
        // their handlers.
        shared_->running = false;
        shared_->waiting.clear();
    }
    if (device_)
        device_->stopCapture();
}

bool StillCamera::isRunning() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void StillCamera::captureStillImage(StillHandler handler) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->running)
        shared_->waiting.push_back(std::move(handler));
}

void StillCamera::captureStillJPEG(StillSettings settings, JPEGHandler handler) {
    captureStillImage([settings, handler = std::move(handler)](std::shared_ptr<gfx::Image> frame) {
        // Turning and encoding a full frame takes a while: off the main loop.
        fnd::DispatchQueue::global().async([settings, handler, frame] {
            auto picture = frame ? stillPicture(*frame, settings) : nullptr;
            handler(picture ? picture->jpegData(settings.quality) : std::vector<std::uint8_t>{});
        });
    });
}

std::shared_ptr<gfx::Image> StillCamera::stillPicture(const gfx::Image& frame,
                                                      const StillSettings& settings) {
    int width = frame.pixelWidth(), height = frame.pixelHeight();
    bool quarter = settings.orientation == 3 || settings.orientation == 4;
    int outWidth = quarter ? height : width, outHeight = quarter ? width : height;
    gfx::BitmapContext context({double(outWidth), double(outHeight)});
    context.setFillColor(gfx::Color::black());
    context.fillRect({0, 0, double(outWidth), double(outHeight)});
    // With the origin at the centre, a turn keeps the picture on the canvas. A 640x480 frame with
    // orientation 3 gets a 480x640 canvas, its centre at (240, 320), and is drawn from (-320,
    // -240).
    context.translate(outWidth / 2.0, outHeight / 2.0);
    if (settings.orientation == 3)
        context.rotate(-std::numbers::pi / 2);
    else if (settings.orientation == 4)
        context.rotate(std::numbers::pi / 2);
    if (settings.mirrored)
        context.scale(-1, 1);
    context.drawImage(frame, {-width / 2.0, -height / 2.0, double(width), double(height)});
    return std::move(context).takeImage();
}

bool StillCamera::isCapturingStill() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->waiting.empty();
}

} // namespace device
