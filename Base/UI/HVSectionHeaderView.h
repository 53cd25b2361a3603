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

    std::string text() const override { return m_text; }
    void setText(std::string text);
    gfx::Color textColor() const { return m_textColor; }
    void setTextColor(gfx::Color color);
    const gfx::Font& font() const { return m_font; }
    void setFont(gfx::Font font);
    gfx::TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(gfx::TextAlignment alignment);
    gfx::Size textMargins() const { return m_textMargins; }
    void setTextMargins(gfx::Size margins);
    bool bgGradient() const { return m_bgGradient; }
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
    std::string m_text;
    gfx::Color m_textColor = gfx::Color::white();
    gfx::Font m_font = gfx::Font::boldSystem(16);
    gfx::TextAlignment m_textAlignment = gfx::TextAlignment::Left;
    gfx::Size m_textMargins{8, 2};
    bool m_bgGradient = true;
};
