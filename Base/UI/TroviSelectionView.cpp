#include "Base/UI/TroviSelectionView.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/UI/TroviTextView.h"
#include "Platform/UI/ImageView.h"

namespace {

// A rectangle of the flipped space of a view of the height, in its y-down space.
gfx::Rect unflip(const gfx::Rect& r, double height) {
    gfx::Rect s{r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY()};
    return {s.x(), height - s.maxY(), s.width(), s.height()};
}

std::shared_ptr<ui::ImageView> makeDot() {
    auto image = imageNamed("drag-dot");
    auto dot = std::make_shared<ui::ImageView>(image);
    if (image)
        dot->setFrame({0, 0, image->size().width, image->size().height});
    return dot;
}

} // namespace

TroviSelectionView::TroviSelectionView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void TroviSelectionView::setBeginCaret(const gfx::Rect& begin, const gfx::Rect& end) {
    ui::View* content = superviewPointer();
    if (!content)
        return;
    double height = content->bounds().height();
    // From the top of the start's caret down to the bottom of the end's, between their left edges.
    gfx::Rect flipped{begin.x(), begin.y() + begin.height(), end.x() - begin.x(),
                      end.y() - end.height() - begin.y()};
    gfx::Rect frame = unflip(flipped, height);
    setFrame(frame);
    gfx::Rect b = unflip(begin, height).offsetBy(-frame.x(), -frame.y());
    gfx::Rect e = unflip(end, height).offsetBy(-frame.x(), -frame.y());

    auto placeCaret = [this](std::shared_ptr<ui::View>& caret, const gfx::Rect& rect) {
        if (!caret) {
            caret = std::make_shared<ui::View>(rect);
            caret->setBackgroundColor(TroviTextView::caretColor());
            caret->setUserInteractionEnabled(false);
            addSubview(caret);
        } else {
            caret->setFrame(rect);
        }
    };
    placeCaret(m_leftCaret, b);
    if (!m_leftDot) {
        m_leftDot = makeDot();
        addSubview(m_leftDot);
    }
    gfx::Size dot = m_leftDot->frame().size;
    // The start's dot sits on top of its edge, the end's under it.
    m_leftDot->setFrame({m_leftCaret->frame().midX() - dot.width / 2, m_leftCaret->frame().y() - (dot.height - 5),
                         dot.width, dot.height});
    placeCaret(m_rightCaret, e);
    if (!m_rightDot) {
        m_rightDot = makeDot();
        addSubview(m_rightDot);
    }
    dot = m_rightDot->frame().size;
    m_rightDot->setFrame(
        {m_rightCaret->frame().midX() - dot.width / 2, m_rightCaret->frame().maxY(), dot.width, dot.height});
}
