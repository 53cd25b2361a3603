/*
 * Pads an image to a power-of-two bitmap and uploads it as a GL texture, with a mipmap chain when
 * asked. The factories differ in when that happens: from an image or a bundle name at once, from
 * an address not until someone calls fillWithImage. The atomic name marks the state: zero means
 * empty, a fill sets it last, and flush takes it back to zero.
 */
#include "Modules/Map/HVTextureGL.h"

#include "Modules/Map/HVPixels.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Application.h"

#include <bit>

std::uint32_t nextPowerOfTwo(std::uint32_t n) {
    // Subtracting first lets a power of two map to itself. The shifts then copy the top bit into
    // every lower one: 5 gives 4, then 7, then 8; 8 gives 7, then 8. Zero wraps to all ones, and
    // the final addition wraps back to 0.
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

std::shared_ptr<HVTextureGL> HVTextureGL::withImage(const gfx::Image& image) {
    auto texture = std::make_shared<HVTextureGL>();
    texture->fillWithImage(image);
    return texture;
}

std::shared_ptr<HVTextureGL> HVTextureGL::withPath(const std::string& path) {
    auto texture = std::make_shared<HVTextureGL>();
    texture->source_ = Source::Path;
    texture->pathOrUrl_ = path;
    if (gfx::ImagePtr image = ui::imageNamed(path))
        texture->fillWithImage(*image);
    return texture;
}

std::shared_ptr<HVTextureGL> HVTextureGL::withURL(const std::string& url) {
    auto texture = std::make_shared<HVTextureGL>();
    texture->source_ = Source::URL;
    texture->pathOrUrl_ = url;
    return texture;
}

HVTextureGL::~HVTextureGL() {
    // Textures live in the share group, so any of its contexts may delete them.
    if (name() && gl::Context::current())
        flush();
}

void HVTextureGL::fillWithImage(const gfx::Image& image) {
    if (name())
        return;
    imageSize_ = image.size();
    // Each side is worked out only while it is zero. flush leaves the sizes alone, so a later fill
    // reuses them even for an image of another size.
    if (size_.width == 0)
        size_.width = nextPowerOfTwo(std::uint32_t(imageSize_.width));
    if (size_.height == 0)
        size_.height = nextPowerOfTwo(std::uint32_t(imageSize_.height));
    const double scale = image.scale();
    // Points become pixels: an image of 30 x 20 points at scale 2 has a size of 32 x 32, a bitmap
    // of 64 x 64 and covers 60 x 40 of it.
    const int width = int(scale * size_.width), height = int(scale * size_.height);
    if (width <= 0 || height <= 0)
        return;

    // The image in the top-left corner, its top row first in memory; the rest stays transparent black.
    gfx::BitmapContext bitmap({double(width), double(height)});
    if (!bitmap.isValid())
        return;
    bitmap.drawImage(image, {0, 0, scale * imageSize_.width, scale * imageSize_.height});
    gfx::ImagePtr padded = bitmap.makeImage();
    std::vector<std::uint8_t> pixels = padded ? premultipliedRGBA(*padded) : std::vector<std::uint8_t>();
    // The upload reads exactly this many bytes, so any other count must stop here, before a GL
    // name is made.
    if (pixels.size() != std::size_t(width) * std::size_t(height) * 4)
        return;

    const gl::Functions& gl = gl::functions();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    if (mipmapped_) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    uploadRGBA(width, height, pixels.data(), mipmapped_);
    // The release pairs with the acquire in name(): a thread that sees the new name also sees the
    // sizes written before it.
    name_.store(texture, std::memory_order_release);
}

void HVTextureGL::uploadRGBA(int width, int height, const std::uint8_t* pixels, bool mipmapped) {
    const gl::Functions& gl = gl::functions();
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool byHand =
        mipmapped && std::has_single_bit(unsigned(width)) && std::has_single_bit(unsigned(height));
    // Must be on before level 0 is uploaded, since that upload triggers the generation; it is
    // switched off again afterwards.
    if (mipmapped && !byHand)
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (mipmapped && !byHand)
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    if (!byHand)
        return;
    std::vector<std::uint8_t> level;
    // Each level is made from the one before, so 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1. The new
    // pixels are complete before they replace the vector they were read from.
    for (int k = 1; width > 1 || height > 1; ++k) {
        level = halvedRGBA(k == 1 ? pixels : level.data(), width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        gl.TexImage2D(GL_TEXTURE_2D, k, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
}

void HVTextureGL::bind() const {
    gl::functions().BindTexture(GL_TEXTURE_2D, name());
}

void HVTextureGL::unbind() {
    gl::functions().BindTexture(GL_TEXTURE_2D, 0);
}

void HVTextureGL::flush() {
    // Name taken and cleared in one step, so two calls cannot delete the same texture twice.
    GLuint texture = name_.exchange(0, std::memory_order_acq_rel);
    if (texture)
        gl::functions().DeleteTextures(1, &texture);
}
