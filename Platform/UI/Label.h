// A label: one or more lines of plain or attributed text, shrinking to fit when asked.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/View.h"

#include <memory>
#include <optional>

namespace gfx {
class TextLayout;
}

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    std::string text() const override { return text_; }
    void setText(std::string text);
    // Attributed text wins over text, font and colour while set.
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<gfx::AttributedString> text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    // 0: as many lines as fit.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    gfx::LineBreakMode lineBreakMode() const { return breakMode_; }
    void setLineBreakMode(gfx::LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double scale);
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    // Where the text goes vertically (labels centre it; some cells put it on top).
    enum class VerticalAlignment { Center, Top };
    void setVerticalAlignment(VerticalAlignment alignment);

    // The font actually used: shrunk when adjusting to fit the width.
    gfx::Font fittedFont() const;
    // Whether the text as drawn leaves some of it out: a line cut at its end (an ellipsis or the edge) or
    // lines that do not fit the label.
    bool isTruncated() const;
    // Where the drawn text's lines lie in the label's bounds (they may reach past them).
    Rect drawnTextRect() const;
    // The design accepts that this label shortens a long text (a one-line summary in a list row): a screen
    // check does not count it as cut off.
    bool mayTruncate() const { return mayTruncate_; }
    void setMayTruncate(bool may) { mayTruncate_ = may; }
    // Off: the label draws its background but not its text (what a check of the text's contrast compares
    // with).
    void setDrawsText(bool draws);
    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "Label"; }

    // The text with the label's font, colour and alignment, as laid out.
    gfx::AttributedString displayText(const gfx::Font& font) const;

private:
    void changed();
    // The layout drawRect draws, made for the current bounds when they changed.
    const gfx::TextLayout& drawnLayout() const;
    double drawnTop(const gfx::TextLayout& layout) const;

    // The text as last laid out for drawing, and the last size asked to fit, until a setting changes.
    struct Drawn {
        Size bounds;
        std::shared_ptr<gfx::TextLayout> layout;
    };
    mutable std::optional<Drawn> drawn_;
    mutable std::optional<std::pair<Size, Size>> fits_;

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::system(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    int lines_ = 1;
    gfx::LineBreakMode breakMode_ = gfx::LineBreakMode::TruncatingTail;
    bool adjusts_ = false;
    double minimumScale_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    VerticalAlignment vertical_ = VerticalAlignment::Center;
    bool mayTruncate_ = false;
    bool drawsText_ = true;
};

} // namespace ui
