/*
 * Draws a section's title over a gradient or a plain background and works out the size a table
 * must give it. The setters store their value and ask for a redraw but never resize, so the size
 * has to be asked for again after a change of text, font or margins. Measuring and drawing both
 * build the text with styled() and inset it alike, so that lines wrap at the same places in both.
 */
#include "Base/UI/HVSectionHeaderView.h"

#include "Base/UI/TableViewCellHeight.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/TableView.h"

#include <algorithm>
#include <optional>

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
    // A component of 0.95 gives the stops 0.85, 0.95 and 1, the last clamped from 1.05. Alpha is
    // forced to 1, so a translucent background still yields opaque stops.
    auto shifted = [&](double by) {
        auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return gfx::Color::rgb(clamp(c.red + by), clamp(c.green + by), clamp(c.blue + by), 1);
    };
    return {shifted(-0.1), gfx::Color::rgb(c.red, c.green, c.blue, 1), shifted(0.1)};
}

gfx::Rect HVSectionHeaderView::textRect() const {
    // The table's margin counts only when the table is the direct superview. With a margin of 10
    // and text margins of 8 by 2, a 320 by 24 header gets its text at 18, 2 in 284 by 20.
    double left = 0;
    if (auto* table = dynamic_cast<const ui::TableView*>(superviewPointer()))
        left = cellMargin(*table);
    gfx::Rect b = bounds();
    return {b.x() + left + textMargins_.width, b.y() + textMargins_.height,
            b.width() - 2 * (left + textMargins_.width), b.height() - 2 * textMargins_.height};
}

namespace {

// Printable ASCII short enough to stay on one line whatever its glyphs (none is wider than 1.2 em): its
// height is that of any one line in the font, without laying it out. Long lists ask for thousands of headers.
bool fitsOnOneLine(const std::string& text, const gfx::Font& font, double width) {
    // Ten characters at 16 points count as 192 wide, so a width of 191 already sends them to the
    // full layout. Empty text goes there too.
    if (text.empty() || static_cast<double>(text.size()) * 1.2 * font.size() > width)
        return false;
    // A line break fails this test, and so does every byte of a multi-byte character, whether char
    // is signed or not.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

double oneLineHeight(const gfx::Font& font, gfx::Color color, gfx::TextAlignment alignment, double width) {
    // The last font asked for; headers of a table share theirs.
    thread_local std::optional<gfx::Font> measuredFont;
    thread_local double measured = 0;
    // Font alone is the key: colour, alignment and width do not change the height of a single "M".
    // The cache is per thread and needs no lock.
    if (!measuredFont || !(*measuredFont == font)) {
        measured = gfx::TextLayout(styled("M", font, color, alignment), width, 1e6).size().height;
        measuredFont = font;
    }
    return measured;
}

} // namespace

gfx::Size HVSectionHeaderView::sizeThatFitsTableView(const ui::TableView& table) const {
    double width = table.bounds().width() - 2 * (cellMargin(table) + textMargins_.width);
    double tableHeight = table.bounds().height();
    if (fitsOnOneLine(text_, font_, width)) {
        // A table lower than the line keeps no line at all: that case is laid out below.
        double line = oneLineHeight(font_, textColor_, textAlignment_, width);
        // Half a point of tolerance: a line of 19.4 is still accepted on a table 19 high. A height
        // of zero or less, as before the table is laid out, counts as no limit here.
        if (tableHeight <= 0 || tableHeight + 0.5 >= line)
            return {width, line + 2 * textMargins_.height};
    }
    gfx::TextLayout layout(styled(text_, font_, textColor_, textAlignment_), width, tableHeight);
    return {width, layout.size().height + 2 * textMargins_.height};
}

void HVSectionHeaderView::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (bgGradient_) {
        auto colors = gradientColors();
        gfx::Gradient gradient({{0, colors[0]}, {0.5, colors[1]}, {1, colors[2]}});
        context.drawLinearGradient(gradient, {b.x(), b.y()}, {b.x(), b.height()});
    } else if (auto background = backgroundColor()) {
        // With the gradient off, a header without a background colour paints nothing behind its
        // text.
        context.setFillColor(*background);
        context.fillRect(b);
    }
    context.drawText(styled(text_, font_, textColor_, textAlignment_), textRect());
}
