/*
 * Lays out a centred bold name under a clipped thumbnail, and hands the thumbnail's view to the
 * image loader.
 */
#include "Modules/Media/HVMediumCell.h"

#include "Base/UI/HVImageLoading.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>

HVMediumCell::HVMediumCell() : HVTableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    textLabel().setFont(gfx::Font::named("HelveticaNeue-Bold", 15).value_or(gfx::Font::boldSystem(15)));
    textLabel().setTextAlignment(gfx::TextAlignment::Center);
    imageView().setClipsToBounds(true);
}

void HVMediumCell::loadURL(const std::string& url, gfx::ImagePtr placeholder) {
    imageView().layer().setCornerRadius(5);
    imageView().setClipsToBounds(true);
    // shared_from_this gives the base view type, and the loader needs the image view itself.
    auto view = std::static_pointer_cast<ui::ImageView>(imageView().shared_from_this());
    hv_setImageWithURL(view, url, std::move(placeholder));
}

void HVMediumCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    // The thumbnail over the width of the row, the name in the line below it.
    gfx::Rect area = contentView().bounds();
    // In a row 204 high and 320 wide the thumbnail is 300 x 158 and ends at 168; the name runs
    // from 172 to 196.
    imageView().setFrame({10, 10, area.width() - 20, area.height() - 46});
    textLabel().setFrame({10, area.height() - 32, area.width() - 20, 24});
}
