/*
 * Takes frames from a camera and sends each down two paths: a preview that shows the newest frame
 * on the main loop, and a decode on a serial queue whose result comes back to the main loop. Both
 * paths drop work rather than let it pile up. The state they need lives in Shared, which callbacks
 * can hold or test for after the capture itself is gone. A generation number, changed by start()
 * and stop(), tells results of the current run from older ones.
 */
#include "Platform/Device/BarcodeCapture.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include <atomic>
#include <mutex>

namespace device {

namespace {
std::atomic<int> inFlight{0};
}

// What the camera's thread, the decoding queue and the main loop share.
struct BarcodeCapture::Shared : std::enable_shared_from_this<Shared> {
    BarcodeCapture* owner = nullptr; // main loop only
    std::weak_ptr<BarcodeCaptureDelegate> delegate;
    // Kept beside the weak pointer because an expired delegate and one set to null look alike
    // there; start() asks only this flag.
    bool hasDelegate = false;
    std::function<void(const CameraFramePtr&)> observer;
    int width = 0, height = 0;

    std::atomic<bool> running{false};
    std::atomic<int> rotation{0};
    // Bumped by every start and stop: a result of a frame taken before belongs to no one.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> decoding{false};
    std::atomic<bool> previewPending{false};
    std::atomic<std::size_t> decoded{0}, dropped{0};

    // Guards latest and queue, which the camera's thread and the main loop both touch.
    mutable std::mutex mutex;
    CameraFramePtr latest;
    std::shared_ptr<fnd::DispatchQueue> queue;

    // On the camera's thread (or the main loop for a simulated camera).
    void frameArrived(const CameraFramePtr& frame) {
        if (!frame || !running)
            return;
        std::shared_ptr<fnd::DispatchQueue> decoder;
        {
            std::lock_guard lock(mutex);
            latest = frame;
            decoder = queue;
        }
        // The exchange answers the old value, so a burst of three frames before the main loop
        // turns posts one task, which shows the third.
        if (!previewPending.exchange(true))
            fnd::RunLoop::main().post([weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->showNewestFrame();
            });
        if (!decoder)
            return;
        // One decode at a time: a frame that finds the flag already set is counted and let go.
        if (decoding.exchange(true)) {
            ++dropped;
            return;
        }
        ++inFlight;
        // Generation and rotation are those of the frame's arrival, so a later turn or restart
        // does not alter how this frame is read or judged.
        std::uint64_t taken = generation;
        int turn = rotation;
        decoder->async([self = shared_from_this(), frame, taken, turn] {
            auto result = decodeBarcode(*frame, turn);
            ++self->decoded;
            // Cleared before the result is posted, so the next frame can be decoded while this
            // outcome still waits for the main loop; inFlight can therefore exceed one for a
            // single capture.
            self->decoding = false;
            fnd::RunLoop::main().post([weak = std::weak_ptr<Shared>(self), result, taken] {
                // Counted down before the weak pointer is tried, so the total also falls when the
                // capture is gone.
                --inFlight;
                if (auto shared = weak.lock(); shared && result)
                    shared->deliver(*result, taken);
            });
        });
    }

    // On the main loop.
    void showNewestFrame() {
        // Cleared before latest is read: a frame arriving from here on posts a new task, so the
        // newest one is not missed.
        previewPending = false;
        CameraFramePtr frame;
        {
            std::lock_guard lock(mutex);
            frame = latest;
        }
        if (!frame || !owner)
            return;
        // The size starts at 0 by 0, so the first real frame reports it, before the observer gets
        // the picture.
        if (frame->width() != width || frame->height() != height) {
            width = frame->width();
            height = frame->height();
            if (auto d = delegate.lock())
                d->captureSize(*owner, width, height);
        }
        if (observer)
            observer(frame);
    }

    void deliver(const BarcodeResult& result, std::uint64_t taken) {
        // A frame taken in generation 1 is refused after stop() and start() have made it 3,
        // although capture is running again.
        if (!owner || !running || taken != generation)
            return;
        if (auto d = delegate.lock())
            d->captureResult(*owner, result);
    }
};

BarcodeCapture::BarcodeCapture() : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    shared_->queue = fnd::DispatchQueue::serial("barcode decoding");
}

BarcodeCapture::~BarcodeCapture() {
    // A camera this capture no longer runs may capture for another one by now.
    if (camera_ && shared_->running.exchange(false))
        camera_->stopCapture();
    shared_->owner = nullptr;
    std::shared_ptr<fnd::DispatchQueue> queue;
    {
        std::lock_guard lock(shared_->mutex);
        // Moved out of Shared because a running decode holds Shared too; if it were the last
        // holder, the queue would be destroyed on its own thread. The lock is released before the
        // wait, so a late frame on the camera's thread is not held up.
        queue = std::move(shared_->queue);
    }
    // Joins the decoding thread here, on the main loop, after the decode in flight (if any) has ended.
    queue.reset();
}

void BarcodeCapture::setCamera(std::shared_ptr<CaptureDevice> camera) {
    bool wasRunning = isRunning();
    if (camera_ && wasRunning)
        camera_->stopCapture();
    camera_ = std::move(camera);
    if (wasRunning)
        startCamera();
}

bool BarcodeCapture::hasTorch() const {
    return camera_ && camera_->hasTorch();
}

bool BarcodeCapture::torch() const {
    return camera_ && camera_->isTorchOn();
}

void BarcodeCapture::setTorch(bool on) {
    if (camera_ && camera_->hasTorch())
        camera_->setTorchOn(on);
}

void BarcodeCapture::setDelegate(const std::shared_ptr<BarcodeCaptureDelegate>& delegate) {
    shared_->delegate = delegate;
    shared_->hasDelegate = delegate != nullptr;
    // Replacing one delegate with another during capture leaves the camera running, since start()
    // then returns early.
    if (delegate)
        start();
    else
        stop();
}

bool BarcodeCapture::hasDelegate() const {
    return shared_->hasDelegate && !shared_->delegate.expired();
}

void BarcodeCapture::start() {
    if (!shared_->hasDelegate || isRunning())
        return;
    ++shared_->generation;
    // Set before the camera starts, because frameArrived() ignores frames while it is false.
    shared_->running = true;
    startCamera();
}

void BarcodeCapture::startCamera() {
    error_.clear();
    if (!camera_) {
        // Capture still counts as running here, so a later setCamera() starts the new camera
        // without another start().
        error_ = "no camera";
        return;
    }
    std::weak_ptr<Shared> weak = shared_;
    if (!camera_->startCapture(
            [weak](const CameraFramePtr& frame) {
                if (auto shared = weak.lock())
                    shared->frameArrived(frame);
            },
            &error_))
        fnd::log("barcode capture: {}", error_);
}

void BarcodeCapture::stop() {
    if (!isRunning())
        return;
    shared_->running = false;
    ++shared_->generation;
    if (camera_)
        camera_->stopCapture();
}

bool BarcodeCapture::isRunning() const {
    return shared_->running;
}

int BarcodeCapture::rotation() const {
    return shared_->rotation;
}

void BarcodeCapture::setRotation(int degrees) {
    // Brings the angle into 0 to 359, negatives included: -90 becomes 270 and 450 becomes 90.
    shared_->rotation = ((degrees % 360) + 360) % 360;
}

CameraFramePtr BarcodeCapture::latestFrame() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

void BarcodeCapture::setFrameObserver(std::function<void(const CameraFramePtr& frame)> observer) {
    shared_->observer = std::move(observer);
}

std::size_t BarcodeCapture::decodedFrames() const {
    return shared_->decoded;
}

std::size_t BarcodeCapture::droppedFrames() const {
    return shared_->dropped;
}

int BarcodeCapture::decodesInFlight() {
    return inFlight;
}

} // namespace device
