// Tinted and placeholder images: the small image operations the application core shares with the screens.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string_view>

namespace gfx {
class Image;
}

// An image of the size in points at the main screen's scale, filled with the colour; nothing without a
// colour.
std::shared_ptr<gfx::Image> placeholderWithsize(gfx::Size size, const std::optional<gfx::Color>& color);

// The image tinted with the colour at the given alpha: the colour painted over its opaque parts, then the
// image multiplied over it so its shading shows through. Without a colour the image itself comes back.
std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color, double alpha);
// At the colour's own alpha.
std::shared_ptr<gfx::Image> blendWithColor(const std::shared_ptr<gfx::Image>& image,
                                           const std::optional<gfx::Color>& color);
// At full strength, whatever the colour's alpha.
std::shared_ptr<gfx::Image> blendWithColorIgnoreAlpha(const std::shared_ptr<gfx::Image>& image,
                                                      const std::optional<gfx::Color>& color);

// The main bundle's PNG of that name ("name@2x.png" preferred on a scale-2 screen), tinted with the colour.
std::shared_ptr<gfx::Image> imageNamed(std::string_view name, const std::optional<gfx::Color>& color);
// The main bundle's PNG of that name, untinted; nothing when there is none.
std::shared_ptr<gfx::Image> imageNamed(std::string_view name);
