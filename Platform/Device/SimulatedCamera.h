// A camera of our own that shows pictures instead of the world: one image, a folder of images taken in name
// order and shown in turn, or frames given by a test. While it captures, a timer of the main loop hands the
// next picture to the handler at the frame interval (on the current Clock, so tests move it with the virtual
// clock); deliverFrame() hands one at once. Whether it has a torch is declared when it is made.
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
    // declares a torch. Null with a reason when nothing can be shown.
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

    std::string uniqueID() const override { return "simulated"; }
    std::string localizedName() const override { return "Simulated camera"; }
    CapturePosition position() const override { return position_; }
    bool hasTorch() const override { return hasTorch_; }
    bool isTorchOn() const override { return torchOn_; }
    bool setTorchOn(bool on) override;
    bool startCapture(FrameHandler handler, std::string* error) override;
    void stopCapture() override;
    bool isCapturing() const override { return capturing_; }

private:
    void schedule();

    CapturePosition position_;
    bool hasTorch_;
    bool torchOn_ = false;
    bool capturing_ = false;
    double interval_ = 1.0 / 15;
    std::vector<CameraFramePtr> frames_;
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
    FrameHandler handler_;
    std::shared_ptr<fnd::Timer> timer_;
};

} // namespace device
