/*
 * Renders a view's layer into a bitmap, whole or cut to a rectangle, and can blur the result.
 */
#include "Platform/UI/Snapshot.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"

#include <utility>

namespace ui {

gfx::ImagePtr snapshotImage(const View& view, double scale) {
    return snapshotImage(view, view.bounds(), scale);
}

gfx::ImagePtr snapshotImage(const View& view, const Rect& rect, double scale) {
    if (rect.isEmpty())
        return nullptr;
    gfx::BitmapContext context(rect.size, scale > 0 ? scale : Screen::main().scale());
    if (!context.isValid())
        return nullptr;
    // Brings the rectangle's origin to the bitmap's corner: with a rectangle at (10, 20), that
    // point of the view lands at (0, 0).
    context.translate(-rect.x(), -rect.y());
    view.layer().renderInContext(context);
    return std::move(context).takeImage();
}

gfx::ImagePtr blurredSnapshot(const View& view, const gfx::BlurSettings& settings, double scale) {
    return gfx::blurredImage(snapshotImage(view, scale), settings);
}

} // namespace ui
