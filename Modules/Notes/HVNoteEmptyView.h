// What the note screen shows while a new note holds nothing: an arrow pointing at the buttons of the left
// column and a line that says what they do.
#pragma once

#include "Platform/UI/View.h"

#include <memory>

class HVDesign;
namespace ui {
class ImageView;
class Label;
} // namespace ui

class HVNoteEmptyView : public ui::View {
public:
    static std::shared_ptr<HVNoteEmptyView> make(const gfx::Rect& frame);
    explicit HVNoteEmptyView(const gfx::Rect& frame);

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    // Tints the arrow and colours the text with the design's content text colour; no design changes nothing.
    void setDesign(const std::shared_ptr<HVDesign>& design);

    void layoutSubviews() override;
    std::string className() const override { return "HVNoteEmptyView"; }

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> label_;
};
