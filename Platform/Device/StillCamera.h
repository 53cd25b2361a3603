// A camera that shows its live picture and takes still pictures on request: the one frame handler of a
// capture device, handing each frame to the preview and the next one after a request to the still's
// callback, both on the main loop.
#pragma once

#include "Platform/Device/CaptureDevice.h"

#include <functional>
#include <memory>
#include <string>

namespace gfx {
class Image;
}

namespace device {

class StillCamera : public std::enable_shared_from_this<StillCamera> {
public:
    explicit StillCamera(std::shared_ptr<CaptureDevice> device);
    ~StillCamera();

    const std::shared_ptr<CaptureDevice>& device() const { return device_; }
    // Starts the capture; `preview` gets each frame on the main loop. False with a reason when the device
    // cannot capture.
    using Preview = std::function<void(const CameraFramePtr& frame)>;
    bool start(Preview preview, std::string* error);
    void stop();
    bool isRunning() const;

    // The next frame captured, as a picture, on the main loop; requests made before it arrives share it.
    using StillHandler = std::function<void(std::shared_ptr<gfx::Image> picture)>;
    void captureStillImage(StillHandler handler);
    bool isCapturingStill() const;

    struct Shared;

private:
    std::shared_ptr<CaptureDevice> device_;
    std::shared_ptr<Shared> shared_;
};

} // namespace device
