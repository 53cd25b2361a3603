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
    placeCaret(leftCaret_, b);
    if (!leftDot_) {
        leftDot_ = makeDot();
        addSubview(leftDot_);
    }
    gfx::Size dot = leftDot_->frame().size;
    // The start's dot sits on top of its edge, the end's under it.
    leftDot_->setFrame({leftCaret_->frame().midX() - dot.width / 2, leftCaret_->frame().y() - (dot.height - 5),
                         dot.width, dot.height});
    placeCaret(rightCaret_, e);
    if (!rightDot_) {
        rightDot_ = makeDot();
        addSubview(rightDot_);
    }
    dot = rightDot_->frame().size;
    rightDot_->setFrame(
        {rightCaret_->frame().midX() - dot.width / 2, rightCaret_->frame().maxY(), dot.width, dot.height});
}
