// New images made from others: scaled, cropped, fitted or filled to a size, darkened, overlaid.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

namespace gfx {

// The image drawn upright at the size in points (at the given scale; 0 keeps the image's scale).
ImagePtr scaledImage(const ImagePtr& image, Size size, double scale = 0);
// The upright image's part within the rectangle in points.
ImagePtr croppedImage(const ImagePtr& image, const Rect& rect);
// The image stretched to that many pixels, each of its pixels repeated as a block (nearest neighbour, no
// blending between them), at the scale that keeps its width in points; for images whose pixels are meant to
// stay sharp when shown large, such as bands of colour. An image drawn rotated is left as it is.
ImagePtr magnifiedImage(const ImagePtr& image, int pixelWidth, int pixelHeight);
// As large as fits in the size with the aspect ratio kept (upright).
ImagePtr resizedToFit(const ImagePtr& image, Size bounds);
// Scaled to cover the size and cropped at the centre.
ImagePtr resizedToFill(const ImagePtr& image, Size size);
// The colour painted over the image's opaque parts (source-atop), as a pressed button shows.
ImagePtr darkenedImage(const ImagePtr& image, const Color& color = Color::rgb(0, 0, 0, 0.47));
// The overlay drawn over the image at the overlay's size.
ImagePtr overlaidImage(const ImagePtr& image, const ImagePtr& overlay);
// The picture with its reflection under it, at scale 1: its mirror image squeezed to the fraction of its
// height, at half opacity along the seam and fading to transparent at the bottom.
ImagePtr addImageReflection(const ImagePtr& image, double fraction);

} // namespace gfx
