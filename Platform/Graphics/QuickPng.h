// PNG written with the lightest compression: quick to make and larger than Image::pngData, for big pictures
// written once and shown small (a video's first frame).
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {

class Image;

// Empty when the image cannot be written.
std::vector<std::uint8_t> quickPngData(const Image& image);

} // namespace gfx
