/*
 * Turns camera pixels or a gfx::Image into shared, reference-counted frames, and a frame back into
 * a drawable image. The factories compare the buffer with the size and give null when they
 * disagree; fromImage flattens and shrinks a picture, then goes through fromRGB, which derives the
 * grey plane. A grey frame keeps an empty RGB buffer, and that emptiness is what image() tests to
 * choose its source. Restamping copies the small fields and shares both pixel buffers.
 */
#include "Platform/Device/CameraFrame.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <cairo.h>

namespace device {

namespace {

// White gives 255 * 256 >> 8 = 255, so the result fits a byte; pure red gives 19635 >> 8 = 76.
std::uint8_t luma(unsigned r, unsigned g, unsigned b) {
    // BT.601 in fixed point (the weights sum to 256).
    return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

bool validSize(int width, int height, std::size_t bytes, int bytesPerPixel) {
    // The signs are checked before the casts, since a negative side would turn into a huge size_t.
    // A 640 x 480 RGB picture must come with exactly 921600 bytes.
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
           bytes == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel;
}

} // namespace

// Checks nothing itself: the factories have matched the sizes first. Both pointers are set even
// for an empty buffer, because rgb() and hasColour() dereference without a test.
CameraFrame::CameraFrame(int width, int height, std::vector<std::uint8_t> grey, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height),
      grey_(std::make_shared<const std::vector<std::uint8_t>>(std::move(grey))),
      rgb_(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgb))) {}

CameraFramePtr CameraFrame::fromRGB(int width, int height, std::vector<std::uint8_t> rgb) {
    if (!validSize(width, height, rgb.size(), 3))
        return nullptr;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0, j = 0; i < grey.size(); ++i, j += 3)
        grey[i] = luma(rgb[j], rgb[j + 1], rgb[j + 2]);
    return std::make_shared<CameraFrame>(width, height, std::move(grey), std::move(rgb));
}

CameraFramePtr CameraFrame::fromGrey(int width, int height, std::vector<std::uint8_t> grey) {
    if (!validSize(width, height, grey.size(), 1))
        return nullptr;
    return std::make_shared<CameraFrame>(width, height, std::move(grey), std::vector<std::uint8_t>());
}

CameraFramePtr CameraFrame::fromImage(const gfx::Image& image) {
    // Drawn upright over white into a bitmap of the image's shown pixel size.
    gfx::Size size = image.size();
    double shownWidth = size.width * image.scale(), shownHeight = size.height * image.scale();
    // Written as a negated test so that a NaN size is turned away too.
    if (!(shownWidth >= 0.5 && shownHeight >= 0.5))
        return nullptr;
    // The cap at 1 means a small picture is not enlarged; 4000 x 3000 gets 0.48 and becomes 1920 x
    // 1440.
    const double fit = std::min(1.0, maxPictureSide / std::max(shownWidth, shownHeight));
    // The floor of 1 keeps a thin picture from vanishing: 10000 x 2 gets 0.192, and its height of
    // 0.384 + 0.5 truncates to 0.
    int width = std::max(1, static_cast<int>(shownWidth * fit + 0.5));
    int height = std::max(1, static_cast<int>(shownHeight * fit + 0.5));
    gfx::BitmapContext context({double(width), double(height)}, 1);
    if (!context.isValid())
        return nullptr;
    context.setFillColor(gfx::Color::white());
    context.fillRect({0, 0, double(width), double(height)});
    context.drawImage(image, {0, 0, double(width), double(height)});
    auto drawn = context.makeImage();
    cairo_surface_t* surface = drawn->surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so each row is found by the stride and not by width * 4.
    int stride = cairo_image_surface_get_stride(surface);
    if (!data)
        return nullptr;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Pixels are read as whole 32-bit words, so the shifts below hold for either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // Opaque after the white fill, so the premultiplied values are the colour.
            std::uint32_t p = row[x];
            out[x * 3] = static_cast<std::uint8_t>(p >> 16);
            out[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
            out[x * 3 + 2] = static_cast<std::uint8_t>(p);
        }
    }
    return fromRGB(width, height, std::move(rgb));
}

std::shared_ptr<gfx::Image> CameraFrame::image() const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    // Cairo reports failure through an error surface, not a null pointer, and that surface still
    // has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            std::uint32_t r, g, b;
            if (hasColour()) {
                r = rgb()[i * 3], g = rgb()[i * 3 + 1], b = rgb()[i * 3 + 2];
            } else {
                r = g = b = grey()[i];
            }
            // With alpha at 255 the premultiplied and plain values are equal: 16, 32, 48 gives
            // 0xff102030.
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo must be told of pixels written behind its back, or it may go on using cached contents.
    cairo_surface_mark_dirty(surface);
    return std::make_shared<gfx::Image>(surface);
}

CameraFramePtr restampedFrame(const CameraFramePtr& frame, std::uint64_t sequence, double time) {
    if (!frame)
        return nullptr;
    // The copy is stamped while still mutable and returned as const, so other holders of the
    // original see no change.
    auto copy = std::make_shared<CameraFrame>(*frame);
    copy->sequence = sequence;
    copy->time = time;
    return copy;
}

} // namespace device
