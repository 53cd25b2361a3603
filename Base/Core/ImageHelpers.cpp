#include "Base/Core/ImageHelpers.h"

#include "Base/Core/ScreenDescription.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"

#include <string>

std::shared_ptr<gfx::Image> placeholderWithsize(gfx::Size size, const std::optional<gfx::Color>& color) {
    if (!color) {
        return nullptr;
    }
    gfx::BitmapContext context(size, mainScreen().scale);
    if (!context.isValid()) {
        return nullptr;
    }
    context.setFillColor(*color);
    context.setBlendMode(gfx::BlendMode::Copy);
    context.fillRect({0, 0, size.width, size.height});
    return context.makeImage();
}

std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color, double alpha) {
    if (!image || !color) {
        return image;
    }
    // Drawn in pixel units over the stored bitmap, whatever the image's orientation.
    const gfx::Size pixels{double(image->pixelWidth()), double(image->pixelHeight())};
    const gfx::Rect whole{0, 0, pixels.width, pixels.height};
    auto upright = image->withScale(1)->withOrientation(gfx::ImageOrientation::Up);
    gfx::BitmapContext context(pixels, 1);
    if (!context.isValid()) {
        return image;
    }
    context.drawImage(*upright, whole);
    gfx::Color fill = *color;
    if (fill.alpha() != alpha) {
        fill = fill.withAlpha(alpha);
    }
    context.setBlendMode(gfx::BlendMode::SourceAtop);
    context.setFillColor(fill);
    context.fillRect(whole);
    context.setBlendMode(gfx::BlendMode::Multiply);
    context.drawImage(*upright, whole);
    return context.makeImage()->withScale(image->scale())->withOrientation(image->orientation());
}

std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color) {
    return blendWithColor(image, color, color ? color->alpha() : 1.0);
}

std::shared_ptr<gfx::Image> blendWithColorIgnoreAlpha(const std::shared_ptr<gfx::Image>& image,
                                                      const std::optional<gfx::Color>& color) {
    return blendWithColor(image, color, 1.0);
}

std::shared_ptr<gfx::Image> imageNamed(std::string_view name) {
    auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return nullptr;
    }
    std::optional<std::string> path;
    if (mainScreen().scale >= 2) {
        path = bundle->pathForResource(std::string(name) + "@2x", "png");
    }
    if (!path) {
        path = bundle->pathForResource(name, "png");
    }
    return path ? gfx::Image::fromFile(*path) : nullptr;
}

std::shared_ptr<gfx::Image> imageNamed(std::string_view name, const std::optional<gfx::Color>& color) {
    return blendWithColor(imageNamed(name), color);
}
