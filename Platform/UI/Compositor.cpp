#include "Platform/UI/Compositor.h"
#include "Platform/Graphics/QuickPng.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ViewInternals.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

struct Compositor::Impl {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    double scale = 0;
    // What changed since the last painted frame, in screen points (everything: pendingAll).
    std::vector<Rect> pending;
    bool pendingAll = false;
    ~Impl() {
        if (surface)
            cairo_surface_destroy(surface);
    }

    // Lays the windows out and moves their changes, through each window's geometry as it is now, to pending.
    void takeChanges(const Rect& bounds) {
        for (Window* window : Application::shared().windowsByLevel())
            window->layoutTree();
        for (Window* window : Application::shared().windows()) {
            if (pendingAll)
                break;
            if (window->needsDisplayAll()) {
                pendingAll = true;
                pending.clear();
                break;
            }
            AffineTransform toScreen =
                AffineTransform::translation(-window->bounds().midX(), -window->bounds().midY())
                    .concat(window->transform())
                    .concat(AffineTransform::translation(window->center().x, window->center().y));
            for (const Rect& r : window->dirtyRects())
                addDirtyArea(pending, pendingAll, toScreen.apply(r).intersection(bounds));
        }
        for (Window* window : Application::shared().windows())
            window->clearDirty();
    }
};

Compositor::Compositor() : impl_(std::make_unique<Impl>()) {}
Compositor::~Compositor() = default;

int Compositor::pixelWidth() const {
    return impl_->width;
}
int Compositor::pixelHeight() const {
    return impl_->height;
}
cairo_surface_t* Compositor::surface() const {
    return impl_->surface;
}

gfx::Rect Compositor::renderFrame(bool full) {
    // What waits for the next frame runs from the loop, after this one.
    Application::shared().frameRendered();
    Screen& screen = Screen::main();
    double scale = screen.scale();
    Rect bounds = screen.bounds();
    int w = int(std::lround(bounds.width() * scale)), h = int(std::lround(bounds.height() * scale));
    Impl& d = *impl_;
    if (!d.surface || d.width != w || d.height != h || d.scale != scale) {
        if (d.surface)
            cairo_surface_destroy(d.surface);
        // A new target is painted whole below (a full frame paints black under the windows, or a window
        // paints its opaque colour over the whole screen, whose pixels are whole pixels of it then): it needs
        // no clearing first.
        const bool wholePixels = bounds.width() * scale == w && bounds.height() * scale == h;
        d.surface = wholePixels ? uninitialisedSurface(w, h) : nullptr;
        if (!d.surface)
            d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        d.width = w;
        d.height = h;
        d.scale = scale;
        full = true;
    }
    d.takeChanges(bounds);
    full = full || d.pendingAll;
    std::vector<Rect> dirty = std::move(d.pending);
    d.pending.clear();
    d.pendingAll = false;
    if (!full && dirty.empty())
        return {};
    std::vector<Window*> windows = Application::shared().windowsByLevel();

    cairo_t* cr = cairo_create(d.surface);
    cairo_scale(cr, scale, scale);
    Rect painted = full ? bounds : Rect();
    if (!full) {
        // Whole device pixels, so that edges blend the same as in a full frame.
        for (const Rect& r : dirty) {
            double x1 = std::floor(r.minX() * scale) / scale, y1 = std::floor(r.minY() * scale) / scale;
            double x2 = std::ceil(r.maxX() * scale) / scale, y2 = std::ceil(r.maxY() * scale) / scale;
            cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
            painted = painted.unite({x1, y1, x2 - x1, y2 - y1});
        }
        cairo_clip(cr);
    }
    // The black under the windows, unless a window covers the screen with its own opaque colour.
    if (std::none_of(windows.begin(), windows.end(),
                     [&](Window* w) { return Renderer::coversOpaquely(*w, bounds); })) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    for (Window* window : windows)
        Renderer::render(cr, *window, scale, true);
    cairo_destroy(cr);
    cairo_surface_flush(d.surface);
    return painted;
}

gfx::Rect Compositor::renderWholeFrameOnChange() {
    Impl& d = *impl_;
    d.takeChanges(Screen::main().bounds());
    return renderFrame(d.pendingAll || !d.pending.empty());
}

void Compositor::deferFrame() {
    Screen& screen = Screen::main();
    impl_->takeChanges(screen.bounds());
}

gfx::ImagePtr Compositor::snapshot() const {
    if (!impl_->surface)
        return nullptr;
    cairo_surface_flush(impl_->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl_->width, impl_->height);
    cairo_surface_flush(copy);
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(impl_->surface),
                std::size_t(cairo_image_surface_get_stride(copy)) * std::size_t(impl_->height));
    cairo_surface_mark_dirty(copy);
    return std::make_shared<gfx::Image>(copy, impl_->scale);
}

bool Compositor::writePNG(const std::string& path) const {
    if (!impl_->surface)
        return false;
    cairo_surface_flush(impl_->surface);
    // The frame as it is, without a copy: it is written before anything paints again.
    const gfx::Image frame(cairo_surface_reference(impl_->surface), impl_->scale);
    return gfx::writeQuickPng(frame, path);
}

} // namespace ui
