/*
 * Lays out and draws a label's text, keeping two cached results: the layout last drawn and the
 * last fitting size. Settings that affect the look of the text go through changed(), which drops
 * both caches and asks for a redraw. Measuring and drawing both build their text with displayText,
 * but measuring uses the font as set while drawing uses the one fittedFont has shrunk to the
 * width. Drawing, the truncation check and the text rectangle share one cached layout, so for
 * several lines they agree on what is shown.
 */
#include "Platform/UI/Label.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"

#include <cmath>

namespace ui {

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame) : View(frame) {
    // A label lets what lies behind it show through and leaves touches to other views.
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

// A setter that alters the text or its layout must end here, since the caches do not record which
// settings they were made with.
void Label::changed() {
    drawn_.reset();
    fits_.reset();
    setNeedsDisplay();
}

void Label::setText(std::string text) {
    // Equal text still has to go through while attributed text is set, because setting plain text
    // is what removes the attributes.
    if (text == text_ && !attributed_)
        return;
    text_ = std::move(text);
    attributed_.reset();
    changed();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    // The plain string mirrors the attributed one, so the checks for empty text work for both
    // kinds. Passing no value empties the label.
    text_ = attributed_ ? attributed_->string() : std::string();
    changed();
}

void Label::setFont(gfx::Font font) {
    font_ = std::move(font);
    changed();
}
void Label::setTextColor(Color color) {
    textColor_ = color;
    changed();
}
void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedTextColor_ = color;
    changed();
}
void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    changed();
}
void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}
void Label::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}
void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which means no limit.
    lines_ = std::max(0, lines);
    changed();
}
void Label::setLineBreakMode(gfx::LineBreakMode mode) {
    breakMode_ = mode;
    changed();
}
void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjusts_ = adjusts;
    changed();
}
void Label::setMinimumScaleFactor(double scale) {
    // A factor of 0 is kept as it is and read by fittedFont as one half.
    minimumScale_ = std::clamp(scale, 0.0, 1.0);
    changed();
}
void Label::setShadowColor(std::optional<Color> color) {
    shadowColor_ = color;
    changed();
}
void Label::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    changed();
}
void Label::setVerticalAlignment(VerticalAlignment alignment) {
    vertical_ = alignment;
    changed();
}

gfx::AttributedString Label::displayText(const gfx::Font& font) const {
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    // Disabled text keeps its colour at 45% of its opacity, whether or not it is highlighted.
    if (!enabled_)
        color = color.withAlpha(color.alpha() * 0.45);
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = alignment_;
    paragraph.lineBreakMode = breakMode_;
    // Several lines wrap at words; truncation then only shortens what no longer fits.
    bool truncating = breakMode_ == gfx::LineBreakMode::TruncatingTail ||
                      breakMode_ == gfx::LineBreakMode::TruncatingHead ||
                      breakMode_ == gfx::LineBreakMode::TruncatingMiddle;
    if (lines_ != 1 && truncating)
        paragraph.lineBreakMode = gfx::LineBreakMode::WordWrap;
    if (attributed_) {
        // The paragraph style built above goes to plain text only; here just missing fonts and
        // colours are filled in.
        gfx::AttributedString text = *attributed_;
        // Runs without a font or colour of their own take the label's (read from the original: adding
        // attributes splits the runs of the copy).
        attributed_->enumerateRuns({0, text.length()}, [&](const gfx::Attributes& attrs, gfx::Range range) {
            if (!attrs.contains(gfx::attr::Font))
                text.addAttribute(gfx::attr::Font, font, range);
            if (!attrs.contains(gfx::attr::ForegroundColor))
                text.addAttribute(gfx::attr::ForegroundColor, color, range);
        });
        return text;
    }
    return gfx::AttributedString(text_, {{gfx::attr::Font, font},
                                         {gfx::attr::ForegroundColor, color},
                                         {gfx::attr::ParagraphStyle, paragraph}});
}

gfx::Font Label::fittedFont() const {
    // Shrinking applies to a single line of text in a label that has a width; otherwise the font
    // stays as set.
    if (!adjusts_ || lines_ != 1 || text_.empty() || bounds().width() <= 0)
        return font_;
    double width = bounds().width();
    gfx::TextLayout layout(displayText(font_));
    double natural = layout.size().width;
    if (natural <= width)
        return font_;
    double minimum = minimumScale_ > 0 ? minimumScale_ : 0.5;
    // The first guess is proportional: at 17 points, text 125 wide in a label 100 wide gives 0.8,
    // or 13.6 points, which the loop rounds down to 13.5. With no minimum set, the floor is 8.5
    // points.
    double scale = std::max(minimum, width / natural);
    // Shrink further in small steps when rounding of glyph advances still leaves it too wide.
    for (int i = 0; i < 8; ++i) {
        gfx::Font candidate = font_.withSize(std::floor(font_.size() * scale * 2) / 2);
        if (candidate.size() <= font_.size() * minimum + 1e-9)
            return font_.withSize(font_.size() * minimum);
        if (gfx::TextLayout(displayText(candidate)).size().width <= width)
            return candidate;
        // Takes the candidate's size less half a point as the next scale, so the loop moves down
        // even when rounding changed the size.
        scale = candidate.size() / font_.size() - 0.5 / font_.size();
    }
    return font_.withSize(font_.size() * minimum);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty())
        return {0, 0};
    if (fits_ && fits_->first == size)
        return fits_->second;
    // A single line is laid out with 0 for the width, so its fitting size does not depend on the
    // size offered.
    gfx::TextLayout layout(displayText(font_), lines_ == 1 ? 0 : size.width);
    if (lines_ > 0)
        layout.setMaximumLines(lines_);
    Size fit = layout.size();
    // Rounded up, so that a label given this size is not a fraction too small: 50.2 becomes 51.
    fits_ = {size, {std::ceil(fit.width), std::ceil(fit.height)}};
    return fits_->second;
}

const gfx::TextLayout& Label::drawnLayout() const {
    Rect b = bounds();
    // Only the size is compared, because moving the bounds' origin does not change the line
    // breaks.
    if (!drawn_ || drawn_->bounds != b.size) {
        auto layout = std::make_shared<gfx::TextLayout>(displayText(fittedFont()), b.width(), 0);
        if (lines_ > 0)
            layout->setMaximumLines(lines_);
        // Keep only the lines that fit the height.
        const auto& lines = layout->lines();
        // The height is at least that of the first line, so a label lower than its text still
        // shows that line.
        layout->setHeight(
            std::max(b.height(), lines.empty() ? 0.0 : lines.front().ascent + lines.front().descent));
        drawn_ = Drawn{b.size, std::move(layout)};
    }
    return *drawn_->layout;
}

double Label::drawnTop(const gfx::TextLayout& layout) const {
    // Rounding keeps the text on whole points. A layout higher than the label gives a negative top
    // and sticks out evenly: 20 against 24 gives -2.
    return vertical_ == VerticalAlignment::Top ? 0
                                               : std::round((bounds().height() - layout.size().height) / 2);
}

bool Label::isTruncated() const {
    Rect b = bounds();
    if (text_.empty() || b.width() <= 0)
        return false;
    // Half a point of overhang is put down to rounding and does not count as cut off.
    constexpr double Slack = 0.5;
    if (lines_ == 1)
        return gfx::TextLayout(displayText(fittedFont())).size().width > b.width() + Slack;
    const gfx::TextLayout& drawn = drawnLayout();
    // The same font and width without a limit on lines or height; if it has more lines than the
    // drawn layout, some text is left out.
    gfx::TextLayout whole(displayText(fittedFont()), b.width(), 0);
    return drawn.lines().size() < whole.lines().size() || drawn.size().width > b.width() + Slack;
}

Rect Label::drawnTextRect() const {
    if (text_.empty())
        return {};
    const gfx::TextLayout& layout = drawnLayout();
    double top = drawnTop(layout);
    Rect united;
    // Line positions count from the layout's top, so they are moved down by the same offset that
    // drawRect uses.
    for (const auto& line : layout.lines())
        united = united.unite(line.typographicBounds().offsetBy(0, top));
    return united;
}

void Label::setDrawsText(bool draws) {
    if (draws == drawsText_)
        return;
    // The layout stays valid, so this asks for a redraw without dropping the caches.
    drawsText_ = draws;
    setNeedsDisplay();
}

void Label::drawRect(gfx::Context& context, const Rect&) {
    if (text_.empty() || !drawsText_)
        return;
    const gfx::TextLayout& layout = drawnLayout();
    if (shadowColor_)
        context.setShadow(shadowOffset_, 0, *shadowColor_);
    layout.draw(context, {0, drawnTop(layout)});
    // The shadow belongs to the context, so it is cleared to keep it off whatever is drawn next.
    if (shadowColor_)
        context.clearShadow();
}

} // namespace ui
