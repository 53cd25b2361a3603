/*
 * Estimates row heights for wrapped text. The style decides how much of the row's width the label
 * loses, the text is laid out in what is left, and the result gets padding with the table's row
 * height as its floor. The image variant measures twice, feeding the first height back as lost
 * width.
 */
#include "Base/UI/TableViewCellHeight.h"

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/TableView.h"

#include <algorithm>
#include <cmath>

double cellMargin(const ui::TableView& table) {
    if (table.style() == ui::TableViewStyle::Plain)
        return -6;
    double width = table.bounds().width();
    return width > 20 ? 3 : width - 16;
}

unsigned heightCellForText(const ui::TableView& table, std::string_view text, const gfx::Font& font,
                           double width) {
    gfx::TextLayout layout(gfx::AttributedString(text, {{gfx::attr::Font, font}}), width, 0);
    double height = std::max(layout.size().height + 16, table.rowHeight());
    // The clamp matters because converting a negative double to unsigned is undefined.
    return static_cast<unsigned>(std::max(0.0, height));
}

unsigned heightCellStyle(const ui::TableView& table, ui::TableViewCellStyle style, std::string_view text,
                         const gfx::Font& font, double reservedWidth) {
    // In a plain table 320 wide the margin of -6 gives 332, so a default row wraps at 310; a
    // grouped one wraps at 292.
    double width = table.bounds().width() - (2 * cellMargin(table) + reservedWidth);
    auto measure = [&](double less) { return heightCellForText(table, text, font, std::trunc(width - less)); };
    switch (style) {
    case ui::TableViewCellStyle::Default:
        return measure(22);
    case ui::TableViewCellStyle::Value2:
        return measure(97);
    case ui::TableViewCellStyle::Subtitle:
        return measure(22) + 18;
    case ui::TableViewCellStyle::Value1:
        break;
    }
    return 0;
}

unsigned heightCellStyleWithImage(const ui::TableView& table, ui::TableViewCellStyle style,
                                  std::string_view text, const gfx::Font& font, double reservedWidth) {
    unsigned height = heightCellStyle(table, style, text, font, reservedWidth);
    return heightCellStyle(table, style, text, font, reservedWidth + height + 15);
}
