// A frosted-glass blur of a still image (menu backgrounds): downsample, blur, adjust saturation and range.
#pragma once

#include "Platform/Graphics/Image.h"

namespace gfx {

struct BlurSettings {
    // In pixels of the source image.
    double radius = 12;
    // 1 keeps the colours, 0 makes them grey, above 1 strengthens them.
    double saturation = 0.8;
    // The image is blurred at this fraction of its size, which is faster and softer.
    double downsampling = 4;
    // Pulls the luminance towards the middle grey by this fraction (0 keeps the range).
    double rangeReduction = 0.6;
};

// A new image of the same size, scale and upright orientation; null for a null or empty image. Safe on any
// thread (it touches only its own surfaces).
ImagePtr blurredImage(const ImagePtr& image, const BlurSettings& settings = {});

} // namespace gfx
