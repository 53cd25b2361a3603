// Row heights for rows of long text, by the table's own geometry: used by cards, entity screens and the
// section header. Styles are the table cell styles (0 default, 1 value right, 2 value left, 3 subtitle).
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <string_view>

namespace gfx {
class Font;
}
namespace ui {
class TableView;
}

// How far the grouped rows are inset from the table's sides: -6 for a plain table; for a grouped one 3, or
// the width less 16 for a table of 20 points or less.
double cellMargin(const ui::TableView& table);
// The height of the text wrapped at the width, plus 16, never less than the table's row height; whole points.
unsigned heightCellForText(const ui::TableView& table, std::string_view text, const gfx::Font& font,
                           double width);
// The height of a row of that style whose label shows the text, with `reservedWidth` taken off the row;
// 0 for the value-on-the-right style.
unsigned heightCellStyle(const ui::TableView& table, ui::TableViewCellStyle style, std::string_view text,
                         const gfx::Font& font, double reservedWidth = 0);
// The same for a row with an image as wide as the row is high, plus 15 points of gap.
unsigned heightCellStyleWithImage(const ui::TableView& table, ui::TableViewCellStyle style,
                                  std::string_view text, const gfx::Font& font, double reservedWidth = 0);
