// Insets on the four edges of a rectangle (content insets, button insets, separator insets).
#pragma once

#include "Platform/Graphics/Geometry.h"

namespace ui {

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    constexpr bool operator==(const EdgeInsets&) const = default;
    constexpr gfx::Rect apply(const gfx::Rect& r) const {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

} // namespace ui
