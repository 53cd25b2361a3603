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
