// One picture of a camera: its pixels as grey (always) and as RGB (when the source has colour), with the
// size, when it was taken and its place in the stream. Frames are immutable and shared between the thread
// that captured them, the decoder and the preview.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {
class Image;
}

namespace device {

class CameraFrame;
using CameraFramePtr = std::shared_ptr<const CameraFrame>;

class CameraFrame {
public:
    // Tightly packed rows: `rgb` holds width x height x 3 bytes, `grey` width x height bytes. A size that the
    // buffer does not hold gives null.
    static CameraFramePtr fromRGB(int width, int height, std::vector<std::uint8_t> rgb);
    static CameraFramePtr fromGrey(int width, int height, std::vector<std::uint8_t> grey);
    // The image's upright pixels (its orientation applied), alpha over white, scaled down to fit
    // `maxPictureSide` pixels each way: the size of a camera's frame, which is what the barcode decoder
    // needs.
    static CameraFramePtr fromImage(const gfx::Image& image);
    static constexpr int maxPictureSide = 1920;

    int width() const { return width_; }
    int height() const { return height_; }
    // Luma, one byte a pixel (ITU-R BT.601 weights from RGB).
    const std::vector<std::uint8_t>& grey() const { return *grey_; }
    // Red, green, blue, three bytes a pixel; empty for a grey source.
    const std::vector<std::uint8_t>& rgb() const { return *rgb_; }
    bool hasColour() const { return !rgb_->empty(); }

    // When it was taken (seconds on the source's clock) and its number in the stream, set by the source.
    double time = 0;
    std::uint64_t sequence = 0;

    // The frame as an opaque image at scale 1 (colour when it has colour), for a preview.
    std::shared_ptr<gfx::Image> image() const;

    CameraFrame(int width, int height, std::vector<std::uint8_t> grey, std::vector<std::uint8_t> rgb);

private:
    int width_;
    int height_;
    // Shared, so that a restamped copy costs no pixels.
    std::shared_ptr<const std::vector<std::uint8_t>> grey_;
    std::shared_ptr<const std::vector<std::uint8_t>> rgb_;
};

// The frame with a new stream number and time, sharing its pixels (a simulated source repeats its pictures).
CameraFramePtr restampedFrame(const CameraFramePtr& frame, std::uint64_t sequence, double time);

} // namespace device
