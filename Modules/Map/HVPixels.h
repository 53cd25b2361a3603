// Bitmaps as OpenGL takes them (RGBA bytes, alpha premultiplied, top row first) and the pixels it gives
// back as an image's.
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {
class Image;
}

// The stored pixels of the image (its orientation not applied); empty when it has none.
std::vector<std::uint8_t> premultipliedRGBA(const gfx::Image& image);

// A row of pixels read back from GL, straight alpha (BGRA words when `bgra`, else RGBA), as the image's
// premultiplied ARGB words, each channel x * alpha / 255 rounded to the nearest. `src` may be `dst`.
void imagePixelsFromReadPixels(const std::uint32_t* src, std::uint32_t* dst, int count, bool bgra);

// The next level of a mipmap chain, as GL's own generation makes it on llvmpipe: each pixel from a 2 x 2
// block, the two pixels of each row averaged first, then the two rows, each average rounded half up. Sides
// are halved, a side of one stays one; for sides that are even or one.
std::vector<std::uint8_t> halvedRGBA(const std::uint8_t* pixels, int width, int height);
