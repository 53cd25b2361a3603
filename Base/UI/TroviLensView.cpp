#include "Base/UI/TroviLensView.h"
#include "Base/Core/ImageHelpers.h"

TroviLensView::TroviLensView(const std::string& name, gfx::Size size)
    : ui::View(gfx::Rect{{0, 0}, size}), m_lo(imageNamed(name + "-lo")), m_mask(imageNamed(name + "-mask")),
      m_hi(imageNamed(name + "-hi")) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void TroviLensView::setContentImage(gfx::ImagePtr image) {
    m_contentImage = std::move(image);
    setNeedsDisplay();
}

void TroviLensView::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect all = bounds();
    if (m_lo)
        context.drawImage(*m_lo, all);
    if (m_contentImage) {
        context.save();
        if (m_mask)
            context.clipToMask(all, *m_mask);
        context.drawImage(*m_contentImage, all);
        context.restore();
    }
    if (m_hi)
        context.drawImage(*m_hi, all);
}
