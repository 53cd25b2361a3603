// Reads barcodes from a camera while it runs: frames are decoded one at a time on a serial queue of the
// capture's own (frames that arrive meanwhile are dropped), and each code found is handed to the delegate on
// the main loop. Capture runs while there is a delegate: setting one starts it, start() and stop() resume and
// pause it, and a null delegate ends it. The newest frame goes to an observer on the main loop (a preview).
#pragma once

#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Device/CaptureDevice.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace device {

class BarcodeCapture;

class BarcodeCaptureDelegate {
public:
    virtual ~BarcodeCaptureDelegate() = default;
    // A code was read from a frame taken while capture ran; on the main loop.
    virtual void captureResult(BarcodeCapture& capture, const BarcodeResult& result) = 0;
    // The frames' size, when the first frame comes and when it changes.
    virtual void captureSize(BarcodeCapture& capture, int width, int height) {
        (void)capture;
        (void)width;
        (void)height;
    }
};

class BarcodeCapture {
public:
    BarcodeCapture();
    // Stops the camera and waits for a decode in flight.
    ~BarcodeCapture();
    BarcodeCapture(const BarcodeCapture&) = delete;
    BarcodeCapture& operator=(const BarcodeCapture&) = delete;

    // Where frames come from (CaptureDevices::defaultDevice(CapturePosition::Back) for a reader).
    void setCamera(std::shared_ptr<CaptureDevice> camera);
    const std::shared_ptr<CaptureDevice>& camera() const { return camera_; }

    bool hasTorch() const;
    bool torch() const;
    void setTorch(bool on);

    // Held weakly; a delegate starts capture, null stops it and drops results not yet delivered.
    void setDelegate(const std::shared_ptr<BarcodeCaptureDelegate>& delegate);
    bool hasDelegate() const;
    void start();
    void stop();
    bool isRunning() const;
    // Why the camera did not start, when it did not.
    const std::string& error() const { return error_; }

    // How the camera's picture is turned, in degrees; the decoder turns frames back by it.
    int rotation() const;
    void setRotation(int degrees);

    // The newest frame, and who is told of it on the main loop (only the newest of a burst).
    CameraFramePtr latestFrame() const;
    void setFrameObserver(std::function<void(const CameraFramePtr& frame)> observer);

    std::size_t decodedFrames() const;
    std::size_t droppedFrames() const;
    // Decodes queued or running in every capture, until their outcome reached the main loop.
    static int decodesInFlight();

private:
    struct Shared;
    void startCamera();

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<CaptureDevice> camera_;
    std::string error_;
};

} // namespace device
