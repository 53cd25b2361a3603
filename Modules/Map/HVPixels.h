// Bitmaps as OpenGL takes them: RGBA bytes, alpha premultiplied, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {
class Image;
}

// The stored pixels of the image (its orientation not applied); empty when it has none.
std::vector<std::uint8_t> premultipliedRGBA(const gfx::Image& image);
