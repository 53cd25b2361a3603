// Rectangles snapped to whole points, as pixel-aligned frames and cached surfaces need them.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cmath>

namespace gfx {

// The smallest rectangle on whole points that holds r; a negative size counts as its span; a rectangle
// without area only has its origin rounded down.
inline Rect integral(const Rect& r) {
    double x1 = std::floor(r.minX()), y1 = std::floor(r.minY());
    if (r.maxX() == r.minX() || r.maxY() == r.minY())
        return {x1, y1, 0, 0};
    return {x1, y1, std::ceil(r.maxX()) - x1, std::ceil(r.maxY()) - y1};
}

} // namespace gfx
