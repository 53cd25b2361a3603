/*
 * Builds table rows in layers: the base sets small fonts, a clear background and an aspect-fit
 * image, and two subclasses put a count badge or a switch in the accessory place. Each layout pass
 * runs the parent's first and then adjusts its own part, the image frame in the base and the
 * badge's visibility in the count row.
 */
#include "Base/UI/HVTableViewCell.h"

#include "Base/UI/SmallControls.h"
#include "Platform/UI/Controls.h"

HVTableViewCell::HVTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::SwipeTableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 12));
    if (auto* detail = detailTextLabel())
        detail->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Light", 11));
    setBackgroundColor(gfx::Color::clear());
    imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
}

void HVTableViewCell::layoutSubviews() {
    ui::SwipeTableViewCell::layoutSubviews();
    // Two points of air above and below the image.
    gfx::Rect frame = imageView().frame();
    // An image 44 points high at y 0 becomes 40 high at y 2; an empty frame is skipped, or its
    // height would turn negative.
    if (!frame.isEmpty())
        imageView().setFrame({frame.x(), frame.y() + 2, frame.width(), frame.height() - 4});
}

HVTableViewCountCell::HVTableViewCountCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    countImageView_ = std::make_shared<HVCountImageView>();
    setAccessoryView(countImageView_);
}

ui::Label& HVTableViewCountCell::countLabel() const {
    return *countImageView_->countLabel();
}

void HVTableViewCountCell::setCount(unsigned long count) {
    countImageView_->setCount(count);
    setNeedsLayout();
}

void HVTableViewCountCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    countImageView_->showCountWhenNotEmpty();
}

HVTableViewSwitchCell::HVTableViewSwitchCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    auto button = std::make_shared<ui::Switch>();
    setAccessoryView(button);
    // Held weakly: the accessory view is what keeps the switch alive.
    switch_ = button;
}
