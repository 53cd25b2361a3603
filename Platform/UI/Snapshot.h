// Images of views as they are shown: the source of blurred backgrounds and of transition pictures.
#pragma once

#include "Platform/Graphics/BlurFilter.h"
#include "Platform/UI/View.h"

namespace ui {

// The view and its subviews drawn into an image of the view's bounds size; scale 0 takes the screen's.
gfx::ImagePtr snapshotImage(const View& view, double scale = 0);
// The part of the view within the rectangle (in its bounds coordinates).
gfx::ImagePtr snapshotImage(const View& view, const Rect& rect, double scale = 0);
// A blurred copy of what the view shows, for a frosted background laid over it.
gfx::ImagePtr blurredSnapshot(const View& view, const gfx::BlurSettings& settings = {}, double scale = 0);

} // namespace ui
