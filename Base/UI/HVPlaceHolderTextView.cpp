#include "Base/UI/HVPlaceHolderTextView.h"

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/DrawingView.h"

HVPlaceHolderTextView::HVPlaceHolderTextView(const gfx::Rect& frame) : ui::TextView(frame) {
    // The placeholder has a layer of its own above the text, so the text is not drawn again for it.
    m_placeholderView = std::make_shared<ui::DrawingView>(
        [this](gfx::Context& context) { drawPlaceholder(context); }, "Placeholder");
    m_placeholderView->setFrame({0, 0, frame.width(), frame.height()});
    addSubview(m_placeholderView);
}

void HVPlaceHolderTextView::setPlaceholder(const std::string& placeholder) {
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    m_placeholderView->setNeedsDisplay();
    updateShouldDrawPlaceholder();
}

void HVPlaceHolderTextView::textChanged() {
    ui::TextView::textChanged();
    updateShouldDrawPlaceholder();
}

void HVPlaceHolderTextView::updateShouldDrawPlaceholder() {
    bool shouldDraw = !m_placeholder.empty() && text().empty();
    if (shouldDraw == m_shouldDrawPlaceholder)
        return;
    m_shouldDrawPlaceholder = shouldDraw;
    m_placeholderView->setNeedsDisplay();
}

void HVPlaceHolderTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    gfx::Rect b = bounds();
    // It stays over the visible part, whatever the scrolling.
    m_placeholderView->setFrame({b.x(), b.y(), b.width(), b.height()});
}

void HVPlaceHolderTextView::drawPlaceholder(gfx::Context& context) {
    ++m_drawCount;
    if (!m_shouldDrawPlaceholder)
        return;
    gfx::Rect b = m_placeholderView->bounds();
    gfx::AttributedString text(m_placeholder, {{gfx::attr::Font, font()},
                                               {gfx::attr::ForegroundColor, gfx::Color::grey(0.667)}});
    context.drawText(text, {8, 8, b.width() - 16, b.height() - 16});
}
