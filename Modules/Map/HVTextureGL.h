// One GL texture of the map engine, filled from an image padded to power-of-two sides; it stands for a bundle
// image name, a remote address, or neither (a texture made from an image).
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace gfx {
class Image;
}

// The smallest power of two at or above n for 1 <= n <= 2^31; 0 for 0.
std::uint32_t nextPowerOfTwo(std::uint32_t n);

class HVTextureGL {
public:
    enum class Source { None, Path, URL };

    // Empty: no GL name, zero sizes.
    HVTextureGL() = default;
    // Filled from the image at once, in the current context.
    static std::shared_ptr<HVTextureGL> withImage(const gfx::Image& image);
    // Filled at once from the bundle image of that name (empty when there is none).
    static std::shared_ptr<HVTextureGL> withPath(const std::string& path);
    // Empty until the texture manager fills it from the download.
    static std::shared_ptr<HVTextureGL> withURL(const std::string& url);
    // Releases its GL texture when a context is current.
    ~HVTextureGL();
    HVTextureGL(const HVTextureGL&) = delete;
    HVTextureGL& operator=(const HVTextureGL&) = delete;

    // Draws the image into the top-left corner of a transparent power-of-two bitmap (sides preset with
    // setSize are kept, a larger image is cut) and uploads it; nothing when the texture is already filled.
    // May run on the texture manager's worker: the name is published last.
    void fillWithImage(const gfx::Image& image);
    void bind() const;
    static void unbind();
    // Uploads RGBA pixels (top row first) into the texture bound, and when `mipmapped` every smaller level
    // down to one pixel, made here as GL would make them: GL's generation compiles a drawing program in each
    // context that asks for it (tens of milliseconds on llvmpipe, at a map view's first showing). Sides that
    // are not powers of two are left to GL.
    static void uploadRGBA(int width, int height, const std::uint8_t* pixels, bool mipmapped);
    // Deletes the GL texture; a later fill makes a new one.
    void flush();

    // 0 while the texture holds no pixels.
    std::uint32_t name() const { return name_.load(std::memory_order_acquire); }
    // In points; powers of two unless preset before the fill.
    gfx::Size size() const { return size_; }
    void setSize(gfx::Size size) { size_ = size; }
    // The image's size in points: texture coordinates reach imageSize / size at its bottom-right corner.
    gfx::Size imageSize() const { return imageSize_; }
    bool mipmapped() const { return mipmapped_; }
    void setMipmapped(bool mipmapped) { mipmapped_ = mipmapped; }
    Source source() const { return source_; }
    // The bundle image name or the remote address; "" for a texture made from an image.
    const std::string& pathOrUrl() const { return pathOrUrl_; }

private:
    std::atomic<std::uint32_t> name_{0};
    gfx::Size size_;
    gfx::Size imageSize_;
    bool mipmapped_ = false;
    Source source_ = Source::None;
    std::string pathOrUrl_;
};
