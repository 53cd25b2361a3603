// Internal: small bridges between our value types and Cairo.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"

#include <cairo.h>

namespace gfx {
class Path;
namespace detail {

void appendPath(cairo_t* cr, const Path& path);

inline void setSourceColor(cairo_t* cr, const Color& color) {
    Color::RGBA c = color.rgba();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// The argument order follows cairo_matrix_init (xx, yx, xy, yy, x0, y0), so b is what one unit of
// x adds to y. fromCairo reads the fields back in this order; change both together.
inline cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

inline AffineTransform fromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

} // namespace detail
} // namespace gfx
