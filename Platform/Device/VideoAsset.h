// A video of the user's library read with FFmpeg: whether it plays, its length and the quarter turns its
// track asks for, and its frames as upright pictures (the first frame for a thumbnail, the following ones
// for the movie player). Videos are named by their file address ("file:///..."), kept as text.
#pragma once

#include <memory>
#include <string>

namespace gfx {
class Image;
}

namespace device {

class VideoAsset {
public:
    // A file address or a plain path; null with a reason when it holds no video FFmpeg can decode.
    static std::unique_ptr<VideoAsset> open(const std::string& address, std::string* error);
    ~VideoAsset();

    // "file://" with the path's reserved characters escaped, and back (null for another scheme).
    static std::string addressForPath(const std::string& path);
    static std::string pathForAddress(const std::string& address);
    // Opens and decodes a first frame: false for a missing, damaged or deleted video.
    static bool isPlayable(const std::string& address);

    const std::string& path() const;
    double duration() const;
    // Clockwise degrees (0, 90, 180 or 270) that turn the stored picture upright.
    int rotation() const;
    // The upright size of the pictures.
    int width() const;
    int height() const;

    // The picture shown at that time, upright; null with a reason when none can be decoded.
    std::shared_ptr<gfx::Image> imageAtTime(double seconds, std::string* error = nullptr);
    // The next picture in order and its time; null at the end.
    std::shared_ptr<gfx::Image> nextImage(double* time);

    struct State;

private:
    explicit VideoAsset(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace device
