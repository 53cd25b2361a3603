// Internal: the cached drawing of a view and the compositor that paints view trees with Cairo.
#pragma once

#include "Platform/UI/View.h"

#include <cairo.h>

namespace ui {

struct View::ContentCache {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    double scale = 0;
    bool dirty = true;
    ~ContentCache() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

class Renderer {
public:
    // Paints the view as shown now into cr. With ownGeometry the context is in the superview's coordinates
    // and the view's position, transform and alpha apply; without, it is in the view's bounds coordinates.
    // scale is the device pixels per point that cached drawings are made at.
    static void render(cairo_t* cr, View& view, double scale, bool ownGeometry);
    // The view's visible rectangle in its superview's coordinates, including border and shadow.
    static Rect visualRect(const View& view, const View::Presentation& p);
    // Whether the view, as shown now, paints every pixel of the rectangle (superview coordinates) opaque.
    static bool coversOpaquely(const View& view, const Rect& r);

private:
    // Paints the view's cached drawing, making it first when it is marked or its size changed.
    static void paintContent(cairo_t* cr, View& view, const View::Presentation& p, double scale);
};

} // namespace ui
