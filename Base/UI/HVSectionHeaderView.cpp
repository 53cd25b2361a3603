#include "Base/UI/HVSectionHeaderView.h"

#include "Base/UI/TableViewCellHeight.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/TableView.h"

#include <algorithm>

namespace {

gfx::AttributedString styled(const std::string& text, const gfx::Font& font, gfx::Color color,
                             gfx::TextAlignment alignment) {
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = alignment;
    paragraph.lineBreakMode = gfx::LineBreakMode::WordWrap;
    return gfx::AttributedString(text, {{gfx::attr::Font, font},
                                        {gfx::attr::ForegroundColor, color},
                                        {gfx::attr::ParagraphStyle, paragraph}});
}

} // namespace

HVSectionHeaderView::HVSectionHeaderView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
}

void HVSectionHeaderView::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void HVSectionHeaderView::setTextColor(gfx::Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void HVSectionHeaderView::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void HVSectionHeaderView::setTextAlignment(gfx::TextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void HVSectionHeaderView::setTextMargins(gfx::Size margins) {
    textMargins_ = margins;
    setNeedsDisplay();
}

void HVSectionHeaderView::setBgGradient(bool gradient) {
    bgGradient_ = gradient;
    setNeedsDisplay();
}

std::array<gfx::Color, 3> HVSectionHeaderView::gradientColors() const {
    // rgba() gives a grey colour's RGB form.
    gfx::Color::RGBA c = backgroundColor().value_or(gfx::Color::clear()).rgba();
    auto shifted = [&](double by) {
        auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return gfx::Color::rgb(clamp(c.red + by), clamp(c.green + by), clamp(c.blue + by), 1);
    };
    return {shifted(-0.1), gfx::Color::rgb(c.red, c.green, c.blue, 1), shifted(0.1)};
}

gfx::Rect HVSectionHeaderView::textRect() const {
    double left = 0;
    if (auto* table = dynamic_cast<const ui::TableView*>(superviewPointer()))
        left = cellMargin(*table);
    gfx::Rect b = bounds();
    return {b.x() + left + textMargins_.width, b.y() + textMargins_.height,
            b.width() - 2 * (left + textMargins_.width), b.height() - 2 * textMargins_.height};
}

gfx::Size HVSectionHeaderView::sizeThatFitsTableView(const ui::TableView& table) const {
    double width = table.bounds().width() - 2 * (cellMargin(table) + textMargins_.width);
    gfx::TextLayout layout(styled(text_, font_, textColor_, textAlignment_), width,
                           table.bounds().height());
    return {width, layout.size().height + 2 * textMargins_.height};
}

void HVSectionHeaderView::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (bgGradient_) {
        auto colors = gradientColors();
        gfx::Gradient gradient({{0, colors[0]}, {0.5, colors[1]}, {1, colors[2]}});
        context.drawLinearGradient(gradient, {b.x(), b.y()}, {b.x(), b.height()});
    } else if (auto background = backgroundColor()) {
        context.setFillColor(*background);
        context.fillRect(b);
    }
    context.drawText(styled(text_, font_, textColor_, textAlignment_), textRect());
}
