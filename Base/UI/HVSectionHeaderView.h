// The header drawn above the sections of lists, cards and the options panel: a text on a plain or graded
// background, sized to its text for a table.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextStyle.h"
#include "Platform/UI/View.h"

#include <array>
#include <string>

namespace ui {
class TableView;
}

class HVSectionHeaderView : public ui::View {
public:
    explicit HVSectionHeaderView(const gfx::Rect& frame = {});

    std::string text() const override { return text_; }
    void setText(std::string text);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color color);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    gfx::Size textMargins() const { return textMargins_; }
    void setTextMargins(gfx::Size margins);
    bool bgGradient() const { return bgGradient_; }
    void setBgGradient(bool gradient);

    // The three stops of the background gradient, top to bottom: each component of the background lowered
    // by 0.1, the background, each raised by 0.1, clamped to 0..1, opaque. A grey background counts as RGB.
    std::array<gfx::Color, 3> gradientColors() const;
    // Where the text is drawn: inset by the table's margin (when the header sits on a table) and the margins.
    gfx::Rect textRect() const;
    // The size the header needs on the table: the width left for the text and the text's height plus the
    // vertical margins.
    gfx::Size sizeThatFitsTableView(const ui::TableView& table) const;

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVSectionHeaderView"; }

private:
    std::string text_;
    gfx::Color textColor_ = gfx::Color::white();
    gfx::Font font_ = gfx::Font::boldSystem(16);
    gfx::TextAlignment textAlignment_ = gfx::TextAlignment::Left;
    gfx::Size textMargins_{8, 2};
    bool bgGradient_ = true;
};
