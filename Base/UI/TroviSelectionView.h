// The frame of a rich text selection: a caret-coloured edge at each end with its drag dot, inside the text
// view's content view.
#pragma once

#include "Platform/UI/View.h"

#include <memory>

namespace ui {
class ImageView;
}

class TroviSelectionView : public ui::View {
public:
    explicit TroviSelectionView(const gfx::Rect& frame = {});

    // Places the view and its edges for the caret rectangles of the selection's start and end, given in the
    // content view's flipped coordinates. Nothing while the view is in no content view.
    void setBeginCaret(const gfx::Rect& begin, const gfx::Rect& end);

    std::shared_ptr<ui::View> leftCaret() const { return m_leftCaret; }
    std::shared_ptr<ui::View> rightCaret() const { return m_rightCaret; }
    std::shared_ptr<ui::ImageView> leftDot() const { return m_leftDot; }
    std::shared_ptr<ui::ImageView> rightDot() const { return m_rightDot; }
    std::string className() const override { return "TroviSelectionView"; }

private:
    std::shared_ptr<ui::View> m_leftCaret, m_rightCaret;
    std::shared_ptr<ui::ImageView> m_leftDot, m_rightDot;
};
