// A camera that shows its live picture and takes still pictures on request: the one frame handler of a
// capture device, handing each frame to the preview and the next one after a request to the still's
// callback, both on the main loop.
#pragma once

#include "Platform/Device/CaptureDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <cstdint>
#include <vector>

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

    // How a JPEG still is taken: turned to the video orientation (1 upright, 3 a quarter turn clockwise as
    // the interface turned right, 4 anticlockwise), mirrored (a front camera), encoded at the quality.
    struct StillSettings {
        int orientation = 1;
        bool mirrored = false;
        double quality = 0.9;
    };
    // The next frame, turned and mirrored as set, as JPEG data; the handler runs on a worker thread (the
    // work there is the caller's: it must take what touches the interface back to the main loop). Empty
    // data when the frame could not be encoded.
    using JPEGHandler = std::function<void(std::vector<std::uint8_t> jpeg)>;
    void captureStillJPEG(StillSettings settings, JPEGHandler handler);
    // The picture of a frame as a still with those settings (what captureStillJPEG encodes).
    static std::shared_ptr<gfx::Image> stillPicture(const gfx::Image& frame, const StillSettings& settings);

    struct Shared;

private:
    std::shared_ptr<CaptureDevice> device_;
    std::shared_ptr<Shared> shared_;
};

} // namespace device
