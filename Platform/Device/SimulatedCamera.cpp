/*
 * Plays still pictures as camera frames: a file or folder is decoded into frames_, and a repeating
 * timer on the main loop hands them in turn to the capture's handler. Starting a capture and
 * changing the interval of a running one both go through schedule, which replaces the timer. A
 * camera can own a second one facing the other way, which is given the same pictures. There is no
 * lock around this state.
 */
#include "Platform/Device/SimulatedCamera.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace device {

namespace {

// Null when the file cannot be opened or decoded: setSource skips such a file in a folder, but
// reports it when it is the source itself.
CameraFramePtr frameFromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = gfx::Image::decode(data);
    return image ? CameraFrame::fromImage(*image) : nullptr;
}

} // namespace

SimulatedCamera::SimulatedCamera(CapturePosition position, bool torch) : position_(position), hasTorch_(torch) {}

SimulatedCamera::~SimulatedCamera() {
    if (timer_)
        timer_->invalidate();
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::fromSource(const std::string& source, std::string* error) {
    static const std::string torchPrefix = "torch:";
    // "torch:/a/b" gives a camera with a torch and the path "/a/b"; without the prefix the source
    // is the path and there is no torch.
    bool torch = source.rfind(torchPrefix, 0) == 0;
    auto camera = std::make_shared<SimulatedCamera>(CapturePosition::Back, torch);
    if (!camera->setSource(torch ? source.substr(torchPrefix.size()) : source, error))
        return nullptr;
    camera->addOtherCamera();
    return camera;
}

bool SimulatedCamera::setSource(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    std::error_code code;
    std::vector<CameraFramePtr> frames;
    // With the error code, a path that cannot be examined counts as neither folder nor file and
    // ends in the last branch, without an exception.
    if (std::filesystem::is_directory(path, code)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, code))
            if (entry.is_regular_file(code))
                files.push_back(entry.path());
        // A folder is listed in no particular order, so the paths are sorted to give the same
        // sequence on each run. They compare as text: "10.png" comes before "9.png".
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            if (auto frame = frameFromFile(file))
                frames.push_back(std::move(frame));
        if (frames.empty())
            return fail(path + ": no PNG or JPEG picture in the folder");
    } else if (std::filesystem::is_regular_file(path, code)) {
        auto frame = frameFromFile(path);
        if (!frame)
            return fail(path + ": not a PNG or JPEG picture of at most " +
                        std::to_string(gfx::Image::maxPixels) + " pixels");
        frames.push_back(std::move(frame));
    } else {
        return fail(path + ": no such file or folder");
    }
    // Reached only with at least one frame, so a source that fails leaves the earlier pictures in
    // place.
    setFrames(std::move(frames));
    return true;
}

void SimulatedCamera::setImage(const gfx::Image& image) {
    std::vector<CameraFramePtr> frames;
    if (auto frame = CameraFrame::fromImage(image))
        frames.push_back(std::move(frame));
    setFrames(std::move(frames));
}

void SimulatedCamera::setFrames(std::vector<CameraFramePtr> frames) {
    // Null frames are dropped here, so that deliverFrame can use an entry without checking it.
    frames.erase(std::remove(frames.begin(), frames.end(), nullptr), frames.end());
    // The other camera gets its copy before the vector is moved away below.
    if (other_)
        other_->setFrames(frames);
    frames_ = std::move(frames);
    next_ = 0;
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::addOtherCamera() {
    // Made once; later calls answer the same camera. It takes the interval of this moment, whereas
    // later pictures reach it through setFrames.
    if (!other_) {
        other_ = std::make_shared<SimulatedCamera>(
            position_ == CapturePosition::Front ? CapturePosition::Back : CapturePosition::Front, false);
        other_->setHasFlash(false);
        other_->setFrames(frames_);
        other_->setFrameInterval(interval_);
    }
    return other_;
}

bool SimulatedCamera::lockForConfiguration(std::string* error) {
    // A refusal text, when set, makes the lock fail with that text, before the base class is
    // asked.
    if (!lockRefusal_.empty()) {
        if (error)
            *error = lockRefusal_;
        return false;
    }
    return CaptureDevice::lockForConfiguration(error);
}

std::size_t SimulatedCamera::frameCount() const {
    return frames_.size();
}

void SimulatedCamera::setFrameInterval(double seconds) {
    // The interval is at least a millisecond: 0 or a negative number becomes 0.001.
    interval_ = std::max(seconds, 0.001);
    // The running timer was made with the old interval and has to be replaced. With no capture,
    // the new value waits for the next start.
    if (capturing_)
        schedule();
}

bool SimulatedCamera::setTorchOn(bool on) {
    if (!hasTorch_)
        return false;
    torchOn_ = on;
    return true;
}

bool SimulatedCamera::startCapture(FrameHandler handler, std::string* error) {
    if (!handler) {
        if (error)
            *error = "no frame handler";
        return false;
    }
    // Starting again during a capture replaces the handler and, through schedule, the timer, so
    // frames are not delivered twice.
    handler_ = std::move(handler);
    capturing_ = true;
    schedule();
    return true;
}

void SimulatedCamera::stopCapture() {
    capturing_ = false;
    handler_ = nullptr;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void SimulatedCamera::schedule() {
    if (timer_)
        timer_->invalidate();
    // The timer holds the camera weakly: a camera dropped while capturing stops by itself.
    std::weak_ptr<CaptureDevice> weak = weak_from_this();
    // weak_from_this comes from the base class, hence the cast back to this class once the camera
    // is locked. The lock also keeps the camera alive while its frame is being delivered.
    timer_ = fnd::RunLoop::main().addTimer(interval_, true, [weak](fnd::Timer&) {
        if (auto camera = weak.lock())
            static_cast<SimulatedCamera&>(*camera).deliverFrame();
    });
}

bool SimulatedCamera::deliverFrame() {
    // The check for no frames must come before the modulo below, which would divide by zero.
    if (!capturing_ || frames_.empty() || !handler_)
        return false;
    // With three pictures next_ goes 0, 1, 2, 0, so the sequence repeats for as long as the
    // capture lasts.
    const auto& frame = frames_[next_ % frames_.size()];
    next_ = (next_ + 1) % frames_.size();
    // The count is not set back when the pictures start over, so a repeated picture still gets a
    // new number, along with the current time.
    ++delivered_;
    // The handler may stop the capture: it runs on a copy.
    auto handler = handler_;
    handler(restampedFrame(frame, delivered_, fnd::RunLoop::main().now()));
    return true;
}

} // namespace device
