// Internal: the cached drawing of a view and the compositor that paints view trees with Cairo.
#pragma once

#include "Platform/UI/View.h"

#include <cairo.h>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

struct View::ContentCache {
    // The drawing's pixels that are not clear, a box of them: width x height.
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    // Where the surface's top-left pixel lies, in device pixels from the bounds' origin.
    int left = 0, top = 0;
    // The surface's pixels that are not clear lie in [inkX1, inkX2) x [inkY1, inkY2): only those are
    // painted (all of the surface, or none when the drawing left every pixel clear).
    int inkX1 = 0, inkY1 = 0, inkX2 = 0, inkY2 = 0;
    // The pixels the drawing was made in, in device pixels from the bounds' origin.
    int areaLeft = 0, areaTop = 0, areaWidth = 0, areaHeight = 0;
    double scale = 0;
    bool dirty = true;
    // The part of the bounds that drawRect paints in, when the view tells (see Renderer::setDrawingExtent).
    std::function<Rect(const Rect& bounds)> extent;
    // The window and the tint the drawing was made in: a view back in them (a table's row taken for reuse)
    // keeps its drawing.
    const Window* window = nullptr;
    std::optional<Color> tint;
    ~ContentCache() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

struct Layer::ShadowMask {
    cairo_surface_t* surface = nullptr;
    // What it was made from.
    gfx::Path path;
    double radius = 0, scaleX = 0, scaleY = 0;
    // Where the mask's top-left pixel lies, in device pixels from the bounds' origin.
    double left = 0, top = 0;
    // The box of the mask's pixels, around its middle, that are wholly covered: the shadow is a plain fill
    // there (empty when there is none).
    int solidX1 = 0, solidY1 = 0, solidX2 = 0, solidY2 = 0;
    ~ShadowMask() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// Adds an area to be repainted to a list of them; `all` once the whole screen or window is to be.
inline void addDirtyArea(std::vector<Rect>& areas, bool& all, const Rect& rect) {
    if (all || rect.isEmpty())
        return;
    // Many small areas cost more to clip than one that holds them.
    if (areas.size() >= 32) {
        all = true;
        areas.clear();
        return;
    }
    for (Rect& r : areas) {
        if (r.intersects(rect)) {
            r = r.unite(rect);
            return;
        }
    }
    areas.push_back(rect);
}

// An ARGB32 surface whose pixels are not cleared first, for one every pixel of which is written before it is
// read (a calloc'd surface is cleared at the cost of writing it all once more). Null when it cannot be made.
cairo_surface_t* uninitialisedSurface(int width, int height);

// The map from a view's bounds coordinates, as shown, to its superview's, whose bounds and sublayer
// transform are given.
gfx::Homography projection(const View::Presentation& p, const Rect& parentBounds, const gfx::Transform3D& sublayer,
                           Point anchor);

class Renderer {
public:
    // The part of the bounds (as drawn, in bounds coordinates) that the view's drawRect paints in: the cached
    // drawing keeps only that part, and an empty one draws nothing. A view that draws a little of a large
    // area (a row's separator line) so saves clearing and painting the rest. Without it, all of the bounds.
    static void setDrawingExtent(View& view, std::function<Rect(const Rect& bounds)> extent) {
        view.content_->extent = std::move(extent);
    }
    // Paints the view as shown now into cr. With ownGeometry the context is in the superview's coordinates
    // and the view's position, transform and alpha apply; without, it is in the view's bounds coordinates.
    // scale is the device pixels per point that cached drawings are made at.
    static void render(cairo_t* cr, View& view, double scale, bool ownGeometry);
    // The view's visible rectangle in its superview's coordinates, including border and shadow.
    static Rect visualRect(const View& view, const View::Presentation& p);
    // The same around the centre of the bounds, before the view's transform and position.
    static Rect centredVisualRect(const View& view, const View::Presentation& p);
    // The area (its bounds coordinates) that the view and its subviews paint in, as culling has it; none
    // where something of them may paint past it (layer contents where they do not clip, a 3-D transform).
    static std::optional<Rect> paintedArea(const View& view, const View::Presentation& p);
    // Whether the view, as shown now, paints every pixel of the rectangle (superview coordinates) opaque.
    static bool coversOpaquely(const View& view, const Rect& r);

private:
    // A view drawn through a 3-D transform (its own, or its superview's sublayer transform): its subtree
    // drawn flat, then mapped onto its projected quadrilateral with a projective resampling.
    struct Projected;
    // Device pixels already painted opaque by projected views nearer the eye.
    struct Coverage;
    // Rows of a projected view's box, resampled.
    struct ProjectedRows;
    // What a band of rows is made with on one thread.
    struct BandScratch;
    // Paints such a view; the context is in the superview's bounds coordinates.
    static void renderProjected(cairo_t* cr, View& view, const View& superview, double scale);
    // Where and how it shows in the context; none when it shows nothing.
    static std::optional<Projected> planProjected(cairo_t* cr, View& view, const View& superview, double scale);
    // Makes ready the pixels it is resampled from; false when it shows nothing.
    static bool prepareProjected(Projected& projected, double scale);
    // Resamples the rows [rowBegin, rowEnd) of its box into rows (allocated for them), leaving out the
    // covered pixels; those it paints opaque are added to the coverage.
    static void resampleProjected(const Projected& projected, ProjectedRows& rows, int rowBegin, int rowEnd,
                                  Coverage* coverage);
    // Paints the rows last resampled.
    static void paintProjected(cairo_t* cr, Projected& projected);
    // Paints the subviews in their drawing order; the context is in the view's bounds coordinates.
    static void renderSubviews(cairo_t* cr, View& view, double scale);
    // Calls paint for each of the bands of rows, on several threads at once when the projected views
    // cover more than a small area.
    static void forEachBand(std::size_t bands, std::size_t area,
                            const std::function<void(std::size_t)>& paint);
    // Paints the view's cached drawing, making it first when it is marked or its size changed.
    static void paintContent(cairo_t* cr, View& view, const View::Presentation& p, double scale);
    // The view's cached drawing at the scale, made first when it is marked or its size or scale changed;
    // none when the view draws nothing of its own.
    static cairo_surface_t* contentSurface(View& view, const View::Presentation& p, double scale);
    // Keeps the box [x1, x2) x [y1, y2) of a drawing's pixels, outside which it is clear, as the view's
    // cached drawing.
    static void keepInkedPixels(View::ContentCache& cache, cairo_surface_t* drawn, int x1, int y1, int x2, int y2);
    // Whether the view, drawn flat, paints nothing but its cached drawing (no background, border, shadow,
    // mask, layer contents, rounded clip or shown subview).
    static bool showsOnlyContent(const View& view, const View::Presentation& p);
    // Adds to the current path (the view's background, in its bounds coordinates) the device pixels that
    // its subviews paint opaque whole, apart from one another: filled with the even-odd rule, the path then
    // leaves them out. False (nothing added) where none are, or where the context's clip or target would
    // have a subview blend over the background there.
    static bool appendPixelsSubviewsCover(cairo_t* cr, const View& view, const View::Presentation& p);
    // Paints the layer's shadow path from its blurred mask, made on first use; false (nothing painted) when
    // the context turns or skews, where the mask cannot be reused.
    static bool paintShadowPath(cairo_t* cr, const Layer& layer, const View::Presentation& p);
    // Finds the box of a new shadow mask's wholly covered pixels.
    static void findSolidBox(Layer::ShadowMask& mask);
    // A mask that another layer made of the same path, radius and scale and still holds, else none.
    static std::shared_ptr<Layer::ShadowMask> madeShadowMask(const gfx::Path& path, double radius,
                                                             double scaleX, double scaleY);
    static void rememberShadowMask(const std::shared_ptr<Layer::ShadowMask>& mask);
    static std::vector<std::weak_ptr<Layer::ShadowMask>>& recentShadowMasks();
};

} // namespace ui
