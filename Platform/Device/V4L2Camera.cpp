/*
 * Finds video capture devices and reads RGB frames from them on a thread of their own. Probing a
 * device uses plain kernel calls, while capture and control changes go through libv4l2.
 * startCapture opens the device into a Stream, which agrees the format, maps and queues the
 * buffers and starts streaming; its thread then takes filled buffers, copies the pixels out, gives
 * the buffer back and calls the handler. Destroying the Stream undoes all this in reverse, so
 * stopping is just letting go of it.
 */
#include "Platform/Device/V4L2Camera.h"

#include "Platform/Foundation/DynamicLibrary.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// libv4l2, loaded when a camera is first opened: a start that films nothing does not load it and its
// converter.
#define SARVIK_V4L2_FUNCTIONS(X)                                                                             \
    X(v4l2_close)                                                                                            \
    X(v4l2_ioctl)                                                                                            \
    X(v4l2_mmap)                                                                                             \
    X(v4l2_munmap)                                                                                           \
    X(v4l2_open)

namespace device {

namespace {

SARVIK_DYNAMIC_TABLE(V4L2, SARVIK_V4L2_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(V4L2, v4l2, "libv4l2.so.0", SARVIK_V4L2_FUNCTIONS)

// The device opened through libv4l2; -1 when it cannot be, or libv4l2 cannot be loaded.
int openDevice(const std::string& path) {
    // The loader's error text has to be checked before a call through the table, whose functions
    // are there only if loading worked.
    if (!v4l2().error.empty())
        return -1;
    return v4l2().v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
}

// Repeats a call that was interrupted or told to try again. VIDIOC_DQBUF is left out because on a
// non-blocking device EAGAIN there means that no frame is ready, and repeating would spin.
int retryIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do
        result = v4l2().v4l2_ioctl(fd, request, argument);
    while (result == -1 && (errno == EINTR || errno == EAGAIN) && request != VIDIOC_DQBUF);
    return result;
}

// Reads errno, so it must be called before anything else can change it.
std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// The open device while it captures: its mapped buffers and the thread that reads them.
struct V4L2Camera::Stream {
    int fd = -1;
    int width = 0, height = 0, bytesPerLine = 0;
    // Start and length of each mapping, at the position of the driver's buffer index; run() looks
    // a filled buffer up by that index.
    std::vector<std::pair<void*, std::size_t>> buffers;
    std::atomic<bool> stop{false};
    std::thread thread;
    FrameHandler handler;

    // The order matters: the thread reads the mappings and the descriptor, so it is joined first,
    // then streaming ends, the buffers are unmapped and the device is closed. It also clears up
    // after an open() that failed halfway, when there is no thread and only some buffers may be
    // mapped. The capture thread must not get here through its handler, as a thread cannot join
    // itself.
    ~Stream() {
        if (thread.joinable()) {
            stop = true;
            thread.join();
        }
        if (fd >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            v4l2().v4l2_ioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (auto [start, length] : buffers)
            v4l2().v4l2_munmap(start, length);
        if (fd >= 0)
            v4l2().v4l2_close(fd);
    }

    // On failure, what was already opened or mapped stays in the members for the destructor to
    // release.
    bool open(const std::string& path, int wantWidth, int wantHeight, std::string* error) {
        auto fail = [&](const std::string& text) {
            if (error)
                *error = path + ": " + text;
            return false;
        };
        if (!v4l2().error.empty())
            return fail(v4l2().error);
        fd = openDevice(path);
        if (fd < 0)
            return fail(reason("open"));
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<unsigned>(wantWidth);
        format.fmt.pix.height = static_cast<unsigned>(wantHeight);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (retryIoctl(fd, VIDIOC_S_FMT, &format) < 0)
            return fail(reason("set format"));
        // The driver may answer with another format than the one asked for; anything but RGB24 is
        // refused, since run() copies three bytes a pixel.
        if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24)
            return fail("no RGB frames");
        // The size is read back because the driver may pick another than the one wanted.
        width = static_cast<int>(format.fmt.pix.width);
        height = static_cast<int>(format.fmt.pix.height);
        // A row may be padded. At 640 pixels the least is 1920 bytes: a reported 2048 is kept,
        // with 128 bytes of padding, and a reported 0 becomes 1920.
        bytesPerLine = std::max(static_cast<int>(format.fmt.pix.bytesperline), width * 3);
        v4l2_requestbuffers request{};
        // Only a wish: the driver writes back how many it gives, and the loop below goes by that
        // number.
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (retryIoctl(fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
            return fail(reason("request buffers"));
        for (unsigned i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(fd, VIDIOC_QUERYBUF, &buffer) < 0)
                return fail(reason("query buffer"));
            void* start = v4l2().v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                           buffer.m.offset);
            if (start == MAP_FAILED)
                return fail(reason("map buffer"));
            // Recorded before it is queued, so that the destructor unmaps it even if queueing
            // fails.
            buffers.emplace_back(start, buffer.length);
            if (retryIoctl(fd, VIDIOC_QBUF, &buffer) < 0)
                return fail(reason("queue buffer"));
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd, VIDIOC_STREAMON, &type) < 0)
            return fail(reason("start streaming"));
        return true;
    }

    void run() {
        std::uint64_t sequence = 0;
        while (!stop) {
            pollfd ready{fd, POLLIN, 0};
            // The timeout of 100 ms bounds how long an idle camera takes to notice stop, and so
            // how long the destructor waits in join.
            int polled = ::poll(&ready, 1, 100);
            if (polled < 0 && errno != EINTR) {
                fnd::log("camera: {}", reason("poll"));
                return;
            }
            if (polled <= 0)
                continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (v4l2().v4l2_ioctl(fd, VIDIOC_DQBUF, &buffer) < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                fnd::log("camera: {}", reason("dequeue"));
                return;
            }
            CameraFramePtr frame;
            // An incomplete frame is skipped, though its buffer still goes back to the driver. At
            // 640x480 with 1920 bytes a row, a full one has 921600 bytes.
            if (buffer.index < buffers.size() &&
                buffer.bytesused >= static_cast<unsigned>(bytesPerLine) * static_cast<unsigned>(height)) {
                const auto* data = static_cast<const std::uint8_t*>(buffers[buffer.index].first);
                std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
                // Row by row, because the source steps by bytesPerLine and the result is packed
                // without padding.
                for (int y = 0; y < height; ++y)
                    std::memcpy(rgb.data() + static_cast<std::size_t>(y) * width * 3,
                                data + static_cast<std::size_t>(y) * bytesPerLine,
                                static_cast<std::size_t>(width) * 3);
                // Skipped buffers take no number, so the frames made in one capture count 1, 2, 3
                // without gaps.
                frame = restampedFrame(CameraFrame::fromRGB(width, height, std::move(rgb)), ++sequence,
                                       fnd::Clock::current()->now());
            }
            // The pixels are copied by now, so the buffer goes back before the handler runs and a
            // slow handler does not hold it.
            retryIoctl(fd, VIDIOC_QBUF, &buffer);
            if (frame && !stop)
                handler(frame);
        }
    }
};

// Opens the device only to ask what it can do and closes it again. Null when it cannot be opened
// or does not both capture video and stream.
std::shared_ptr<V4L2Camera> V4L2Camera::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_capability capability{};
    bool capture = false;
    std::string name;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // One physical device may have several nodes. device_caps describes this node and
        // capabilities the whole device, so the narrower set is used when the driver provides it.
        unsigned caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                          : capability.capabilities;
        capture = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
        // The length is bounded by the field, in case the name fills it without a closing zero.
        name.assign(reinterpret_cast<const char*>(capability.card),
                    strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    }
    v4l2_queryctrl flash{};
    flash.id = V4L2_CID_FLASH_LED_MODE;
    // The LED modes are numbered none 0, flash 1, torch 2: a maximum of 1 gives a flash but no
    // torch, a maximum of 2 gives both.
    bool torch = capture && ::ioctl(fd, VIDIOC_QUERYCTRL, &flash) == 0 &&
                 !(flash.flags & V4L2_CTRL_FLAG_DISABLED) && flash.maximum >= V4L2_FLASH_LED_MODE_TORCH;
    bool flashMode = capture && ::ioctl(fd, VIDIOC_QUERYCTRL, &flash) == 0 &&
                     !(flash.flags & V4L2_CTRL_FLAG_DISABLED) && flash.maximum >= V4L2_FLASH_LED_MODE_FLASH;
    v4l2_queryctrl focus{};
    focus.id = V4L2_CID_FOCUS_AUTO;
    bool autoFocus =
        capture && ::ioctl(fd, VIDIOC_QUERYCTRL, &focus) == 0 && !(focus.flags & V4L2_CTRL_FLAG_DISABLED);
    ::close(fd);
    if (!capture)
        return nullptr;
    auto camera = std::make_shared<V4L2Camera>(path, name.empty() ? path : name, torch);
    camera->setControls(flashMode, autoFocus);
    return camera;
}

// A directory that cannot be opened gives an empty list, and nodes that open() turns down are left
// out.
std::vector<std::shared_ptr<V4L2Camera>> V4L2Camera::devicesInDirectory(const std::string& directory) {
    std::vector<std::string> paths;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(directory, code))
        if (entry.path().filename().string().rfind("video", 0) == 0)
            paths.push_back(entry.path().string());
    // Directory order is unspecified, so the paths are sorted, as text: video10 comes before
    // video2.
    std::sort(paths.begin(), paths.end());
    std::vector<std::shared_ptr<V4L2Camera>> cameras;
    for (const auto& path : paths)
        if (auto camera = open(path))
            cameras.push_back(std::move(camera));
    return cameras;
}

V4L2Camera::V4L2Camera(std::string path, std::string name, bool torch)
    : path_(std::move(path)), name_(std::move(name)), torch_(torch) {}

V4L2Camera::~V4L2Camera() {
    stopCapture();
}

// startCapture passes the size on, so a stream already running keeps the one it has.
void V4L2Camera::setRequestedSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

bool V4L2Camera::setTorchOn(bool on) {
    if (!torch_)
        return false;
    // While capturing, the stream's descriptor is borrowed and must stay open; otherwise the
    // device is opened for this one change and closed below.
    int fd = stream_ ? stream_->fd : openDevice(path_);
    if (fd < 0)
        return false;
    v4l2_control control{};
    control.id = V4L2_CID_FLASH_LED_MODE;
    control.value = on ? V4L2_FLASH_LED_MODE_TORCH : V4L2_FLASH_LED_MODE_NONE;
    bool done = v4l2().v4l2_ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
    if (!stream_)
        v4l2().v4l2_close(fd);
    // The remembered state changes only when the driver took the new value.
    if (done)
        torchOn_ = on;
    return done;
}

void V4L2Camera::applyFocusMode(FocusMode mode) {
    if (!autoFocus_)
        return;
    int fd = stream_ ? stream_->fd : openDevice(path_);
    if (fd < 0)
        return;
    v4l2_control control{};
    control.id = V4L2_CID_FOCUS_AUTO;
    // Locked switches continuous autofocus off; the other modes switch it on. The result is not
    // checked.
    control.value = mode == FocusMode::Locked ? 0 : 1;
    v4l2().v4l2_ioctl(fd, VIDIOC_S_CTRL, &control);
    if (!stream_)
        v4l2().v4l2_close(fd);
}

bool V4L2Camera::startCapture(FrameHandler handler, std::string* error) {
    // The old stream must let go of the device before it is opened again. This comes first, so a
    // call that then fails has still ended the earlier capture.
    stopCapture();
    if (!handler) {
        if (error)
            *error = "no frame handler";
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->handler = std::move(handler);
    if (!stream->open(path_, width_, height_, error))
        return false;
    // The Stream stays at the same heap address when its owner moves into stream_, and its
    // destructor joins the thread, so this pointer outlives its use.
    Stream* raw = stream.get();
    stream->thread = std::thread([raw] { raw->run(); });
    stream_ = std::move(stream);
    return true;
}

void V4L2Camera::stopCapture() {
    // The stream's destructor stops and joins the thread before it lets the device go.
    stream_.reset();
}

} // namespace device
