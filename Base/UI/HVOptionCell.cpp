/*
 * Lays out an option's row over clear label backgrounds and shrinks an icon the base layout made
 * too large.
 */
#include "Base/UI/HVOptionCell.h"
#include "Platform/UI/ImageView.h"

HVOptionCell::HVOptionCell() : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, Identifier) {
    textLabel().setBackgroundColor(gfx::Color::clear());
    if (auto* detail = detailTextLabel())
        detail->setBackgroundColor(gfx::Color::clear());
}

void HVOptionCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    auto& image = imageView();
    gfx::Rect bounds = image.bounds();
    // Changing the bounds, not the frame, keeps the icon's centre: 40 x 30 becomes 25 x 25 in
    // place.
    if (bounds.width() > IconSize || bounds.height() > IconSize)
        image.setBounds({bounds.x(), bounds.y(), IconSize, IconSize});
}
