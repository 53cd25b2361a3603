// A Video4Linux capture device (/dev/video*): libv4l2 converts whatever the webcam sends into RGB, and a
// thread of the device's own hands each frame to the handler. Webcams do not say where they face; a device
// with a flash control in torch mode has a torch, one in flash mode a flash, and one with an automatic focus
// control focuses by itself (a webcam offers no focus point).
#pragma once

#include "Platform/Device/CaptureDevice.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace device {

class V4L2Camera : public CaptureDevice {
public:
    // The nodes named video* in the folder that offer video capture, in name order.
    static std::vector<std::shared_ptr<V4L2Camera>> devicesInDirectory(const std::string& directory);
    // The node at the path when it offers video capture, else null.
    static std::shared_ptr<V4L2Camera> open(const std::string& path);

    V4L2Camera(std::string path, std::string name, bool torch);
    ~V4L2Camera() override;

    const std::string& path() const { return path_; }
    // The size asked of the driver (640 x 480 unless changed); it may choose the nearest it has.
    void setRequestedSize(int width, int height);

    std::string uniqueID() const override { return path_; }
    std::string localizedName() const override { return name_; }
    CapturePosition position() const override { return CapturePosition::Unspecified; }
    bool hasTorch() const override { return torch_; }
    bool isTorchOn() const override { return torchOn_; }
    bool setTorchOn(bool on) override;
    // What the device's controls offer, as open() found them.
    void setControls(bool flash, bool autoFocus) {
        flash_ = flash;
        autoFocus_ = autoFocus;
    }
    bool hasFlash() const override { return flash_; }
    bool isFocusModeSupported(FocusMode mode) const override {
        return mode == FocusMode::Locked || autoFocus_;
    }
    bool startCapture(FrameHandler handler, std::string* error) override;
    // Must not be called from the frame handler (it waits for the capture thread).
    void stopCapture() override;
    bool isCapturing() const override { return stream_ != nullptr; }

protected:
    void applyFocusMode(FocusMode mode) override;

private:
    struct Stream;

    std::string path_;
    std::string name_;
    bool torch_;
    bool flash_ = false;
    bool autoFocus_ = false;
    std::atomic<bool> torchOn_{false};
    int width_ = 640;
    int height_ = 480;
    std::unique_ptr<Stream> stream_;
};

} // namespace device
