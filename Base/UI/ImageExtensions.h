// Image helpers of the screens beyond Base/Core's tints and placeholders: colour stripes and image views
// tinted in place.
#pragma once

#include "Platform/Graphics/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ImageView;
}

// One pixel wide, one row per colour text; the first colour is the bottom row. Nothing for no colours.
gfx::ImagePtr verticalStripesWithColors(const std::vector<std::string>& colors);
// Builds the stripes off the main thread and shows them in the view (if it is still there).
void loadVerticalStripesWithColors(const std::shared_ptr<ui::ImageView>& view,
                                   const std::vector<std::string>& colors);
// Replaces the view's image by its tinted copy; nothing without an image.
void blendImageViewWithColor(ui::ImageView& view, const std::optional<gfx::Color>& color);

// The image redrawn upright at the size, counted in the stored bitmap's axes (points at the image's scale):
// the image itself when it already has that size.
gfx::ImagePtr resize(const gfx::ImagePtr& image, gfx::Size size);
// The image redrawn upright, as large as fits in the bounding size with its aspect ratio kept.
gfx::ImagePtr resizeToFit(const gfx::ImagePtr& image, gfx::Size bound);
