/*
 * Draws a lens back to front: the low picture, the content image clipped to the mask, then the
 * high picture. Setting the content asks for a redraw, and a picture that is null is skipped.
 */
#include "Base/UI/TroviLensView.h"
#include "Base/Core/ImageHelpers.h"
#include "Platform/Graphics/Context.h"

TroviLensView::TroviLensView(const std::string& name, gfx::Size size)
    : ui::View(gfx::Rect{{0, 0}, size}), lo_(imageNamed(name + "-lo")), mask_(imageNamed(name + "-mask")),
      hi_(imageNamed(name + "-hi")) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void TroviLensView::setContentImage(gfx::ImagePtr image) {
    contentImage_ = std::move(image);
    setNeedsDisplay();
}

void TroviLensView::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect all = bounds();
    if (lo_)
        context.drawImage(*lo_, all);
    if (contentImage_) {
        // The mask's clip has to be gone before the top picture is drawn.
        context.save();
        if (mask_)
            context.clipToMask(all, *mask_);
        context.drawImage(*contentImage_, all);
        context.restore();
    }
    if (hi_)
        context.drawImage(*hi_, all);
}
