/*
 * Decodes a video file into upright Cairo images and converts between plain paths and file
 * addresses. open() resolves the address, opens the video stream and rounds its display matrix to
 * quarter turns, leaving all of this in the State that later calls use. imageAtTime() rewinds and
 * decodes forward while nextImage() goes on from wherever the decoder stands, so a call to the
 * first also decides what the second returns. Both end in State::image(), which converts, turns
 * and releases the decoded frame.
 */
#include "Platform/Device/VideoAsset.h"

#include "Platform/Device/MediaStream.h"
#include "Platform/Foundation/Hex.h"
#include "Platform/Graphics/Image.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace device {

namespace {

// The slash counts as unreserved so that an escaped path keeps its separators. The parameter is
// unsigned because std::isalnum is undefined for negative character values.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

// The upright pixels `from` (width x height, one 32-bit pixel each) turned clockwise by `turns` quarter turns
// into the rows of `to`, in tiles so that reads and writes both stay in the cache.
void turnInto(const std::uint32_t* from, int width, int height, int turns, std::uint8_t* to, int stride) {
    constexpr int Tile = 64;
    for (int y0 = 0; y0 < height; y0 += Tile)
        for (int x0 = 0; x0 < width; x0 += Tile)
            for (int y = y0; y < std::min(y0 + Tile, height); ++y) {
                const std::uint32_t* row = from + std::size_t(y) * std::size_t(width);
                for (int x = x0; x < std::min(x0 + Tile, width); ++x) {
                    // Example: in a 4 x 2 picture turned once, (0, 0) goes to (1, 0) and (3, 1)
                    // goes to (0, 3), so the target must be 2 wide and 4 high.
                    int tx = x, ty = y;
                    if (turns == 1)
                        tx = height - 1 - y, ty = x;
                    else if (turns == 2)
                        tx = width - 1 - x, ty = height - 1 - y;
                    else if (turns == 3)
                        tx = y, ty = width - 1 - x;
                    // The stride counts bytes, so the row offset is added before the cast; tx
                    // counts whole pixels and is applied after it.
                    reinterpret_cast<std::uint32_t*>(to + std::size_t(ty) * std::size_t(stride))[tx] = row[x];
                }
            }
}

} // namespace

struct VideoAsset::State {
    std::string path;
    MediaStream media;
    SwsContext* scaler = nullptr;
    // Clockwise degrees; open() stores only 0, 90, 180 or 270, and image() relies on that when it
    // divides by 90.
    int rotation = 0;

    ~State() {
        if (scaler)
            ffmpeg().sws_freeContext(scaler);
    }

    // Seconds since the start of the stream. With a time base of 1/90000, a start of 9000 and a
    // timestamp of 99000 this gives 90000/90000 = 1. A frame without any timestamp counts as time
    // 0.
    double frameTime() const {
        const AVFrame* frame = media.frame;
        std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (pts == AV_NOPTS_VALUE)
            return 0;
        const AVStream* s = media.stream();
        std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        return double(pts - start) * av_q2d(s->time_base);
    }

    // The decoded frame, turned upright, as an image (the frame is released). The scaler writes Cairo's own
    // pixel layout (native-endian ARGB, opaque), straight into the image when there is nothing to turn.
    std::shared_ptr<gfx::Image> image() {
        AVFrame* frame = media.frame;
        int w = frame->width, h = frame->height;
        // Size and format come from the frame itself, as they may change within a stream. The call
        // reuses the scaler when they match and otherwise frees it and returns another, so the
        // result must replace the field.
        scaler = ffmpeg().sws_getCachedContext(scaler, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB32,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return nullptr;
        int turns = rotation / 90;
        // An odd number of quarter turns swaps the sides: 1920 x 1080 with rotation 90 needs a
        // 1080 x 1920 surface.
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, turns % 2 ? h : w, turns % 2 ? w : h);
        // Cairo reports a failed creation through the status of a non-null surface, not through a
        // null pointer.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
        cairo_surface_flush(surface);
        std::uint8_t* pixels = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        if (turns == 0) {
            std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
            int strides[4] = {stride, 0, 0, 0};
            ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
        } else {
            // The scaler cannot turn a picture, so the pixels go through a tightly packed buffer
            // of w * 4 bytes a row first.
            std::vector<std::uint32_t> upright(std::size_t(w) * std::size_t(h));
            std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(upright.data()), nullptr, nullptr, nullptr};
            int strides[4] = {w * 4, 0, 0, 0};
            ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
            turnInto(upright.data(), w, h, turns, pixels, stride);
        }
        ffmpeg().av_frame_unref(frame);
        cairo_surface_mark_dirty(surface);
        return std::make_shared<gfx::Image>(surface);
    }
};

VideoAsset::VideoAsset(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoAsset::~VideoAsset() = default;

std::string VideoAsset::addressForPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (isUnreserved(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Text without a scheme is taken as a path and returned unchanged; another scheme gives an empty
// string, which open() reports as not a file address.
std::string VideoAsset::pathForAddress(const std::string& address) {
    if (address.rfind("file://", 0) != 0)
        return address.find("://") == std::string::npos ? address : std::string();
    std::string path;
    for (std::size_t i = 7; i < address.size(); ++i) {
        int high = 0, low = 0;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits after
        // it is kept as it stands.
        if (address[i] == '%' && i + 2 < address.size() && (high = fnd::hexDigitValue(address[i + 1])) >= 0 &&
            (low = fnd::hexDigitValue(address[i + 2])) >= 0) {
            path.push_back(char(high * 16 + low));
            i += 2;
        } else {
            path.push_back(address[i]);
        }
    }
    // "file://localhost/..." names this machine too.
    if (path.rfind("localhost/", 0) == 0)
        path.erase(0, 9);
    return path.empty() || path[0] != '/' ? std::string() : path;
}

std::unique_ptr<VideoAsset> VideoAsset::open(const std::string& address, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<VideoAsset> {
        if (error)
            *error = address + ": " + why;
        return nullptr;
    };
    auto state = std::make_unique<State>();
    state->path = pathForAddress(address);
    if (state->path.empty())
        return fail("not a file address");
    if (auto why = state->media.open(state->path, AVMEDIA_TYPE_VIDEO); !why.empty())
        return fail(why);
    AVStream* stream = state->media.stream();
    if (const auto* matrix = reinterpret_cast<const std::int32_t*>(
            ffmpeg().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        double counterClockwise = ffmpeg().av_display_rotation_get(matrix);
        if (std::isfinite(counterClockwise)) {
            // FFmpeg's angle is counterclockwise, hence the minus sign. An angle of 90 gives -90,
            // and since % keeps the sign, adding 360 turns that into 270.
            int clockwise = int(std::lround(-counterClockwise / 90)) * 90;
            state->rotation = ((clockwise % 360) + 360) % 360;
        }
    }
    return std::unique_ptr<VideoAsset>(new VideoAsset(std::move(state)));
}

// A file can open and still hold no decodable frame, so one picture is really decoded.
bool VideoAsset::isPlayable(const std::string& address) {
    auto asset = open(address, nullptr);
    return asset && asset->imageAtTime(0);
}

const std::string& VideoAsset::path() const {
    return state_->path;
}

double VideoAsset::duration() const {
    return state_->media.duration();
}

int VideoAsset::rotation() const {
    return state_->rotation;
}

// The codec knows the stored size; at 90 and 270 degrees the remainder by 180 is 90 and the sides
// swap.
int VideoAsset::width() const {
    return state_->rotation % 180 ? state_->media.codec->height : state_->media.codec->width;
}

int VideoAsset::height() const {
    return state_->rotation % 180 ? state_->media.codec->width : state_->media.codec->height;
}

// Decodes from the beginning on each call, so the cost grows with the time asked for.
std::shared_ptr<gfx::Image> VideoAsset::imageAtTime(double seconds, std::string* error) {
    auto& s = *state_;
    if (!s.media.rewind()) {
        if (error)
            *error = s.path + ": cannot seek";
        return nullptr;
    }
    // The first frame shown at or after the time (the very first for 0).
    bool any = false;
    while (s.media.decodeNext()) {
        any = true;
        // The small tolerance keeps rounding in the time computation from skipping the frame that
        // starts exactly at the requested time.
        if (s.frameTime() + 1e-6 >= seconds)
            return s.image();
        ffmpeg().av_frame_unref(s.media.frame);
    }
    if (error)
        *error = s.path + (any ? ": no frame at that time" : ": no frame could be decoded");
    return nullptr;
}

std::shared_ptr<gfx::Image> VideoAsset::nextImage(double* time) {
    if (!state_->media.decodeNext())
        return nullptr;
    // The time must be read before image(), which releases the frame along with its timestamps.
    if (time)
        *time = state_->frameTime();
    return state_->image();
}

} // namespace device
