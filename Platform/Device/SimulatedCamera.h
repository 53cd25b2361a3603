// A camera of our own that shows pictures instead of the world: one image, a folder of images taken in name
// order and shown in turn, or frames given by a test. While it captures, a timer of the main loop hands the
// next picture to the handler at the frame interval (on the current Clock, so tests move it with the virtual
// clock); deliverFrame() hands one at once. Whether it has a torch is declared when it is made; it has a
// flash and focuses on a point unless told otherwise, and it can refuse the configuration lock. A second
// camera facing the other way, showing the same pictures, can stand beside it (a phone's front camera).
#pragma once

#include "Platform/Device/CaptureDevice.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace device {

class SimulatedCamera : public CaptureDevice {
public:
    explicit SimulatedCamera(CapturePosition position = CapturePosition::Back, bool torch = false);
    ~SimulatedCamera() override;

    // "[torch:]PATH", as the command line gives it: a file or a folder of PNG and JPEG pictures; the prefix
    // declares a torch. A front camera without flash stands beside it. Null with a reason when nothing can
    // be shown.
    static std::shared_ptr<SimulatedCamera> fromSource(const std::string& source, std::string* error);

    // What it shows from now on. A path is a picture file or a folder of them (PNG or JPEG; other files
    // are skipped); false with a reason, and the pictures unchanged, when nothing there can be read.
    bool setSource(const std::string& path, std::string* error);
    void setImage(const gfx::Image& image);
    void setFrames(std::vector<CameraFramePtr> frames);
    std::size_t frameCount() const;

    // Seconds between two frames while capturing (1/15 unless changed).
    double frameInterval() const { return interval_; }
    void setFrameInterval(double seconds);
    // Hands the next picture to the handler now; false when not capturing or there is none.
    bool deliverFrame();
    std::size_t deliveredFrames() const { return delivered_; }

    // The camera facing the other way, made on the first call: same pictures (kept in step), no torch and
    // no flash.
    std::shared_ptr<SimulatedCamera> addOtherCamera();
    std::shared_ptr<SimulatedCamera> otherCamera() const { return other_; }

    void setHasFlash(bool flash) { hasFlash_ = flash; }
    void setFocusSupported(bool supported) { focus_ = supported; }
    // While set, the configuration lock is refused with this reason.
    void setLockRefusal(std::string reason) { lockRefusal_ = std::move(reason); }

    std::string uniqueID() const override {
        return position_ == CapturePosition::Front ? "simulated-front" : "simulated";
    }
    std::string localizedName() const override { return "Simulated camera"; }
    CapturePosition position() const override { return position_; }
    bool hasTorch() const override { return hasTorch_; }
    bool isTorchOn() const override { return torchOn_; }
    bool setTorchOn(bool on) override;
    bool hasFlash() const override { return hasFlash_; }
    bool isFocusPointOfInterestSupported() const override { return focus_; }
    bool isFocusModeSupported(FocusMode mode) const override { return mode == FocusMode::Locked || focus_; }
    bool lockForConfiguration(std::string* error) override;
    bool startCapture(FrameHandler handler, std::string* error) override;
    void stopCapture() override;
    bool isCapturing() const override { return capturing_; }

private:
    void schedule();

    CapturePosition position_;
    bool hasTorch_;
    bool torchOn_ = false;
    bool hasFlash_ = true;
    bool focus_ = true;
    std::string lockRefusal_;
    std::shared_ptr<SimulatedCamera> other_;
    bool capturing_ = false;
    double interval_ = 1.0 / 15;
    std::vector<CameraFramePtr> frames_;
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
    FrameHandler handler_;
    std::shared_ptr<fnd::Timer> timer_;
};

} // namespace device
