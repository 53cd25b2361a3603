// A multi-line text view that shows a grey placeholder text while it is empty (form cells, the note editor).
#pragma once

#include "Platform/UI/TextView.h"

#include <memory>
#include <string>

namespace ui {
class DrawingView;
}

class HVPlaceHolderTextView : public ui::TextView {
public:
    explicit HVPlaceHolderTextView(const gfx::Rect& frame = {});

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    bool shouldDrawPlaceholder() const { return shouldDrawPlaceholder_; }
    // How many times the placeholder was drawn: it is drawn again only when it appears or disappears.
    std::size_t placeholderDrawCount() const { return drawCount_; }

    void layoutSubviews() override;
    std::string className() const override { return "HVPlaceHolderTextView"; }

protected:
    void textChanged() override;

private:
    void updateShouldDrawPlaceholder();
    void drawPlaceholder(gfx::Context& context);

    std::string placeholder_;
    bool shouldDrawPlaceholder_ = false;
    std::shared_ptr<ui::DrawingView> placeholderView_;
    std::size_t drawCount_ = 0;
};
