// A camera of this machine: where it faces, a capture that starts and stops and hands each frame to a
// handler, and a torch where it has one. CaptureDevices lists the cameras: the simulated one when it is
// installed (tests, the headless runner, --camera-source), else the V4L2 capture devices under /dev.
#pragma once

#include "Platform/Device/CameraFrame.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

enum class CapturePosition { Unspecified, Back, Front };
// The flash of still pictures.
enum class FlashMode { Off, On, Auto };
enum class FocusMode { Locked, AutoFocus, ContinuousAutoFocus };

// A point of the picture as fractions of its width and height, (0, 0) the top left.
struct FocusPoint {
    double x = 0.5, y = 0.5;
    bool operator==(const FocusPoint&) const = default;
};

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    virtual ~CaptureDevice() = default;

    virtual std::string uniqueID() const = 0;
    virtual std::string localizedName() const = 0;
    virtual CapturePosition position() const = 0;

    virtual bool hasTorch() const { return false; }
    virtual bool isTorchOn() const { return false; }
    // Switches the torch; false when the device has none or refused.
    virtual bool setTorchOn(bool on) {
        (void)on;
        return false;
    }

    // What the device offers for still pictures: a flash and focus on a point. None by default.
    virtual bool hasFlash() const { return false; }
    bool isFlashModeSupported(FlashMode mode) const { return mode == FlashMode::Off || hasFlash(); }
    virtual bool isFocusPointOfInterestSupported() const { return false; }
    virtual bool isFocusModeSupported(FocusMode mode) const { return mode == FocusMode::Locked; }

    // Settings change only between a successful lock and its unlock; the lock may be refused (another
    // program holds the device), with a reason.
    virtual bool lockForConfiguration(std::string* error);
    virtual void unlockForConfiguration();
    bool isLockedForConfiguration() const { return locked_; }

    // Each setter refuses (false) without the lock or for what the device does not offer.
    FlashMode flashMode() const { return flashMode_; }
    bool setFlashMode(FlashMode mode);
    FocusMode focusMode() const { return focusMode_; }
    bool setFocusMode(FocusMode mode);
    FocusPoint focusPointOfInterest() const { return focusPoint_; }
    bool setFocusPointOfInterest(FocusPoint point);

    // Starts handing frames to the handler, on the device's own thread or on the main loop (the handler
    // must be safe from any thread). A device captures for one handler at a time: starting again replaces
    // it. False with a reason when the device cannot capture.
    using FrameHandler = std::function<void(const CameraFramePtr& frame)>;
    virtual bool startCapture(FrameHandler handler, std::string* error) = 0;
    // No frame reaches the handler once this returns.
    virtual void stopCapture() = 0;
    virtual bool isCapturing() const = 0;

protected:
    // A device that drives hardware applies the focus mode here (under the lock).
    virtual void applyFocusMode(FocusMode mode) { (void)mode; }

private:
    bool locked_ = false;
    FlashMode flashMode_ = FlashMode::Off;
    FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
    FocusPoint focusPoint_;
};

class SimulatedCamera;

class CaptureDevices {
public:
    // The simulated camera first when installed, then the V4L2 devices found.
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    // The device facing that way, else the first one (a desktop's webcam faces nowhere in particular);
    // null when there is none.
    static std::shared_ptr<CaptureDevice> defaultDevice(CapturePosition position);
    static bool isCameraAvailable();

    // The simulated camera that replaces the machine's cameras; null removes it.
    static void setSimulatedCamera(std::shared_ptr<SimulatedCamera> camera);
    static std::shared_ptr<SimulatedCamera> simulatedCamera();
    // Where V4L2 devices are looked for ("/dev" unless changed; tests point it elsewhere).
    static void setDeviceDirectory(std::string directory);

private:
    static std::mutex& mutex();
};

} // namespace device
