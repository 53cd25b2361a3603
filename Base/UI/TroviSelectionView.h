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

    std::shared_ptr<ui::View> leftCaret() const { return leftCaret_; }
    std::shared_ptr<ui::View> rightCaret() const { return rightCaret_; }
    std::shared_ptr<ui::ImageView> leftDot() const { return leftDot_; }
    std::shared_ptr<ui::ImageView> rightDot() const { return rightDot_; }
    std::string className() const override { return "TroviSelectionView"; }

private:
    std::shared_ptr<ui::View> leftCaret_, rightCaret_;
    std::shared_ptr<ui::ImageView> leftDot_, rightDot_;
};
