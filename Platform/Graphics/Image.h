// An immutable bitmap image (premultiplied ARGB) with a scale and an orientation; PNG and JPEG in and out.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image;
using ImagePtr = std::shared_ptr<Image>;

class Image {
public:
    // Takes over a Cairo ARGB32 image surface.
    Image(cairo_surface_t* surface, double scale = 1, ImageOrientation orientation = ImageOrientation::Up);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // PNG or JPEG, told apart by their signatures; null when the data is neither or is damaged. A JPEG's EXIF
    // orientation becomes the image's orientation. The pixel size is read before any pixel: a PNG of more
    // than `maxPixels` is refused, a JPEG is decoded at a half, a quarter or an eighth of its size to fit
    // (with its scale lowered to match, so that it keeps its size in points) or refused when even that is too
    // large. A PNG longer a side than a surface can be (32767 pixels) is decoded smaller by a whole factor in
    // the same way.
    static ImagePtr decode(const std::vector<std::uint8_t>& data, double scale = 1);
    // A few kilobytes of file can declare gigabytes of pixels; every picture the application shows, whoever
    // sent it, fits in 24 megapixels (a 6000 x 4000 photo).
    static constexpr std::uint64_t maxPixels = 24'000'000;
    static ImagePtr decode(const std::uint8_t* data, std::size_t size, double scale = 1);
    // A file; "name@2x.png" reads at scale 2.
    static ImagePtr fromFile(const std::string& path);
    // A new image of the pixel size filled with the colour.
    static ImagePtr filled(int pixelWidth, int pixelHeight, const Color& color, double scale = 1);

    std::vector<std::uint8_t> pngData() const;
    // Quality from 0 to 1; transparent parts come out over black, as JPEG has no alpha.
    std::vector<std::uint8_t> jpegData(double quality = 0.9) const;
    bool writePNG(const std::string& path) const;

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // The size in points as shown: pixel size over scale, width and height swapped for the quarter turns.
    Size size() const;
    bool isRotated() const;

    // The same pixels with another scale or orientation.
    ImagePtr withScale(double scale) const;
    ImagePtr withOrientation(ImageOrientation orientation) const;
    // The same pixels, stretched when drawn larger: the left and top caps (points) keep their size, the
    // column and row just past them stretch, and the rest keeps its size at the right and bottom.
    ImagePtr stretchable(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }
    bool isStretchable() const { return leftCap_ > 0 || topCap_ > 0; }

    // The colour of a stored pixel, alpha not premultiplied; clear outside the bitmap.
    Color pixel(int x, int y) const;
    bool hasAlpha() const;

    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
    double scale_;
    ImageOrientation orientation_;
    int leftCap_ = 0, topCap_ = 0;
};

// The transform that maps the stored bitmap (pixel units) onto the upright image of the given pixel size.
AffineTransform orientationTransform(ImageOrientation orientation, double storedWidth, double storedHeight);

} // namespace gfx
