// Defined beside the loading of the event's pictures, in HVImageLoading.cpp.
#pragma once

#include "Platform/UI/ImageView.h"

#include <string>

// An image view for a screen-sized picture of the event (a splash, a sponsor) that may never be drawn: a
// start run headless never draws the splash. The running event's shipped copy of a picture not in memory yet
// is read when the view is first drawn, and drawn then as an image view draws its image (with the linear
// filter); any other address is shown as hv_setImageWithURL shows it. A shipped copy that does not decode is
// then asked of the loader, as when set.
class HVEventPictureView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    void setImageURL(const std::string& url);
    void drawRect(gfx::Context& context, const ui::Rect& rect) override;

private:
    // The address and its shipped file, until the next drawing reads it.
    std::string pendingURL_, pendingFile_;
    // The picture read at a drawing; an image set since takes its place.
    gfx::ImagePtr picture_;
};
