#include "Platform/Device/StillCamera.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"

#include <mutex>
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
        shared_->preview = std::move(preview);
        shared_->running = true;
    }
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

bool StillCamera::isCapturingStill() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->waiting.empty();
}

} // namespace device
