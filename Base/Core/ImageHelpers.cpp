/*
 * Makes solid-colour images, tints existing ones and loads the bundle's PNGs by name. A tinted
 * lookup passes through three caches: name to path, path to decoded image, and name with colour to
 * tinted result. Each checks that what it kept still applies, so a changed file yields a new image
 * object, which in turn makes the tint be redone. The caches are thread_local: they need no locks,
 * but each thread reads and tints for itself.
 */
#include "Base/Core/ImageHelpers.h"

#include "Base/Core/ScreenDescription.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

std::shared_ptr<gfx::Image> placeholderWithsize(gfx::Size size, const std::optional<gfx::Color>& color) {
    if (!color) {
        return nullptr;
    }
    gfx::BitmapContext context(size, mainScreen().scale);
    if (!context.isValid()) {
        return nullptr;
    }
    context.setFillColor(*color);
    // Copy replaces the pixels instead of blending, so a translucent colour arrives in the image
    // with its own alpha.
    context.setBlendMode(gfx::BlendMode::Copy);
    context.fillRect({0, 0, size.width, size.height});
    return std::move(context).takeImage();
}

std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color, double alpha) {
    if (!image || !color) {
        return image;
    }
    // Drawn in pixel units over the stored bitmap, whatever the image's orientation.
    const gfx::Size pixels{double(image->pixelWidth()), double(image->pixelHeight())};
    const gfx::Rect whole{0, 0, pixels.width, pixels.height};
    // Scale 1 and Up make one image unit one stored pixel, so the drawing covers the bitmap
    // exactly; the real scale and orientation are put back on the result at the end.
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
    // SourceAtop paints only where the picture already has coverage, so transparent areas stay
    // transparent. At alpha 0.5 an opaque pixel becomes half colour, half original.
    context.setBlendMode(gfx::BlendMode::SourceAtop);
    context.setFillColor(fill);
    context.fillRect(whole);
    // Multiplying the picture over the tint brings its shading back: under a full-strength tint,
    // white areas take the plain colour and black ones stay black.
    context.setBlendMode(gfx::BlendMode::Multiply);
    context.drawImage(*upright, whole);
    return std::move(context).takeImage()->withScale(image->scale())->withOrientation(image->orientation());
}

std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color) {
    return blendWithColor(image, color, color ? color->alpha() : 1.0);
}

std::shared_ptr<gfx::Image> blendWithColorIgnoreAlpha(const std::shared_ptr<gfx::Image>& image,
                                                      const std::optional<gfx::Color>& color) {
    return blendWithColor(image, color, 1.0);
}

namespace {

// Images are values nobody draws into: a file read once is shared until the file changes.
std::shared_ptr<gfx::Image> imageFromFile(const std::string& path) {
    struct Read {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        std::shared_ptr<gfx::Image> image;
    };
    thread_local std::map<std::string, Read> read;
    std::error_code error;
    auto written = std::filesystem::last_write_time(path, error);
    auto size = error ? 0 : std::filesystem::file_size(path, error);
    // Without a time and size there is nothing to compare later, so the file is read afresh and
    // not kept.
    if (error)
        return gfx::Image::fromFile(path);
    if (auto it = read.find(path); it != read.end() && it->second.written == written && it->second.size == size)
        return it->second.image;
    auto image = gfx::Image::fromFile(path);
    // A failed read is not remembered, so the next call tries the file again.
    if (image)
        read[path] = {written, size, image};
    return image;
}

} // namespace

std::shared_ptr<gfx::Image> imageNamed(std::string_view name) {
    auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return nullptr;
    }
    // Looking a name up walks and resolves the bundle's folders: a file found at the bundle's top (where no
    // language choice can put another before it) is kept for that bundle and scale, and looked up again once
    // it can no longer be read.
    struct Found {
        // Held weakly, so the cache neither keeps an old bundle alive nor mistakes a new one at
        // the same address for it.
        std::weak_ptr<fnd::Bundle> bundle;
        double scale = 0;
        std::string path;
    };
    thread_local std::map<std::string, Found, std::less<>> found;
    const double scale = mainScreen().scale;
    auto known = found.find(name);
    if (known != found.end() && known->second.scale == scale && known->second.bundle.lock() == bundle) {
        if (auto image = imageFromFile(known->second.path)) {
            return image;
        }
    }
    std::optional<std::string> path;
    if (scale >= 2) {
        path = bundle->pathForResource(std::string(name) + "@2x", "png");
    }
    if (!path) {
        path = bundle->pathForResource(name, "png");
    }
    auto image = path ? imageFromFile(*path) : nullptr;
    // The path is remembered only when the file lies directly in the bundle's folder; a result
    // from elsewhere, or none, drops the stale entry.
    if (image && path == fnd::childPath(bundle->path(), std::filesystem::path(*path).filename().string())) {
        found[std::string(name)] = {bundle, scale, *path};
    } else if (known != found.end()) {
        found.erase(known);
    }
    return image;
}

std::shared_ptr<gfx::Image> imageNamed(std::string_view name, const std::optional<gfx::Color>& color) {
    auto image = imageNamed(name);
    if (!image || !color) {
        return image;
    }
    // The same picture in the same colour is the same image: tinted once while the file stays the same.
    struct Tinted {
        std::weak_ptr<gfx::Image> source;
        gfx::Color color;
        std::shared_ptr<gfx::Image> image;
    };
    thread_local std::map<std::string, std::vector<Tinted>, std::less<>> tinted;
    auto& entries = tinted[std::string(name)];
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->color == *color) {
            if (it->source.lock() == image) {
                return it->image;
            }
            // This tint was made from an earlier source image. Dropping it before the new one is
            // added keeps one entry per colour under a name.
            entries.erase(it);
            break;
        }
    }
    auto result = blendWithColor(image, color);
    entries.push_back({image, *color, result});
    return result;
}
