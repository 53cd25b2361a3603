/*
 * Draws a placeholder in a subview of its own while the text view is empty and a placeholder is
 * set. Changes of the text and of the placeholder both lead to one recomputed flag, which the
 * drawing callback reads. Layout moves the subview along with the scrolled bounds.
 */
#include "Base/UI/HVPlaceHolderTextView.h"

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/DrawingView.h"

HVPlaceHolderTextView::HVPlaceHolderTextView(const gfx::Rect& frame) : ui::TextView(frame) {
    // The placeholder has a layer of its own above the text, so the text is not drawn again for it.
    placeholderView_ = std::make_shared<ui::DrawingView>(
        [this](gfx::Context& context) { drawPlaceholder(context); }, "Placeholder");
    placeholderView_->setFrame({0, 0, frame.width(), frame.height()});
    addSubview(placeholderView_);
}

void HVPlaceHolderTextView::setPlaceholder(const std::string& placeholder) {
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    // Going from one placeholder to another leaves the flag as it is, so the update below would
    // return early and the old words would stay.
    placeholderView_->setNeedsDisplay();
    updateShouldDrawPlaceholder();
}

void HVPlaceHolderTextView::textChanged() {
    ui::TextView::textChanged();
    updateShouldDrawPlaceholder();
}

void HVPlaceHolderTextView::updateShouldDrawPlaceholder() {
    bool shouldDraw = !placeholder_.empty() && text().empty();
    if (shouldDraw == shouldDrawPlaceholder_)
        return;
    shouldDrawPlaceholder_ = shouldDraw;
    placeholderView_->setNeedsDisplay();
}

void HVPlaceHolderTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    gfx::Rect b = bounds();
    // It stays over the visible part, whatever the scrolling.
    placeholderView_->setFrame({b.x(), b.y(), b.width(), b.height()});
}

void HVPlaceHolderTextView::drawPlaceholder(gfx::Context& context) {
    // Counts each run of the callback, also one that draws nothing because the flag is off.
    ++drawCount_;
    if (!shouldDrawPlaceholder_)
        return;
    gfx::Rect b = placeholderView_->bounds();
    gfx::AttributedString text(placeholder_, {{gfx::attr::Font, font()},
                                               {gfx::attr::ForegroundColor, gfx::Color::grey(0.667)}});
    // The inset is 8 on each side: bounds 320 wide leave 304 for the text.
    context.drawText(text, {8, 8, b.width() - 16, b.height() - 16});
}
