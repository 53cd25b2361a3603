/*
 * Builds a list row from a colour strip with a visit button, two labels, and an accessory that is
 * either an icon with its count or a checkbox. The setters swap pictures and accessory at once,
 * while layoutSubviews() derives the frames from the texts, icon and count present at that moment.
 * The checkbox is made the first time it is displayed and kept from then on; until then check()
 * and uncheck() do nothing.
 */
#include "Modules/Entities/HVTableViewEntityCell.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Entities/HVVisitColorsView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>

HVTableViewEntityCell::HVTableViewEntityCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    visitColorsView_ = HVVisitColorsView::make();
    // One pixel a colour, stretched over the row's edge: the bands keep sharp borders.
    visitColorsView_->colorsImage()->setMagnificationFilter(ui::MagnificationFilter::Nearest);
    contentView().addSubview(visitColorsView_);
    textLabel().setNumberOfLines(3);
    // Falls back to the system font of the same size when the named one is not available.
    textLabel().setFont(gfx::Font::named("HelveticaNeue", 13).value_or(gfx::Font::system(13)));
    if (auto detail = detailTextLabel())
        detail->setFont(gfx::Font::named("HelveticaNeue-Bold", 11).value_or(gfx::Font::boldSystem(11)));
    countImageView_ = std::make_shared<HVCountImageView>();
    setAccessoryView(countImageView_);
}

std::shared_ptr<ui::Button> HVTableViewEntityCell::visitButton() const {
    return visitColorsView_->visitButton();
}

std::shared_ptr<ui::ImageView> HVTableViewEntityCell::iconView() const {
    return countImageView_->iconView();
}

std::shared_ptr<ui::Label> HVTableViewEntityCell::countLabel() const {
    return countImageView_->countLabel();
}

// The tint is the icon colour at the time of the call, so set the colour before choosing the
// picture.
void HVTableViewEntityCell::showVisitImage(const char* name) {
    visitImageName_ = name;
    auto button = visitButton();
    button->setImage(iconColor_ ? imageNamed(name, *iconColor_) : imageNamed(name));
    button->setHidden(false);
}

void HVTableViewEntityCell::fillVisitButton() {
    showVisitImage("full");
}

void HVTableViewEntityCell::halfVisitButton() {
    showVisitImage("half");
}

void HVTableViewEntityCell::emptyVisitButton() {
    showVisitImage("empty");
}

void HVTableViewEntityCell::setIconColor(std::optional<gfx::Color> color) {
    // An equal colour ends here, which spares making the tinted pictures again for each reuse of
    // the row.
    if (color == iconColor_)
        return;
    iconColor_ = std::move(color);
    if (iconColor_)
        tintCheckbox();
}

void HVTableViewEntityCell::tintCheckbox() {
    if (!checkboxButton_ || !iconColor_)
        return;
    checkboxButton_->setImage(imageNamed("to-do", *iconColor_), ui::ControlStateNormal);
    checkboxButton_->setImage(imageNamed("done", *iconColor_), ui::ControlStateSelected);
}

void HVTableViewEntityCell::setCount(unsigned long count) {
    countImageView_->setCount(count);
    // The count can decide whether room is kept for the icon at the right, so the frames must be
    // worked out again.
    setNeedsLayout();
}

void HVTableViewEntityCell::setCheckboxDisplayed(bool displayed) {
    if (displayed == checkboxDisplayed_)
        return;
    checkboxDisplayed_ = displayed;
    setNeedsLayout();
    // The checkbox is taken out of the accessory place but not destroyed; it returns with the
    // selection it had.
    if (!displayed) {
        setAccessoryView(countImageView_);
        return;
    }
    if (!checkboxButton_) {
        checkboxButton_ = ui::Button::make();
        // A starting size; layoutSubviews() later fits the checkbox to the row's height.
        checkboxButton_->setFrame({0, 0, 40, 40});
        checkboxButton_->setImage(imageNamed("to-do"), ui::ControlStateNormal);
        checkboxButton_->setImage(imageNamed("done"), ui::ControlStateSelected);
        checkboxButton_->setAccessibilityLabel("to-do");
    }
    setAccessoryView(checkboxButton_);
}

void HVTableViewEntityCell::check() {
    if (!checkboxButton_)
        return;
    checkboxButton_->setSelected(true);
    // Also brings back a checkbox that the list had hidden.
    checkboxButton_->setHidden(false);
}

void HVTableViewEntityCell::uncheck() {
    if (!checkboxButton_)
        return;
    checkboxButton_->setSelected(false);
    checkboxButton_->setHidden(false);
}

void HVTableViewEntityCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    double width = bounds().width();
    double height = contentView().frame().height();
    ui::Rect strip = visitColorsView_->frame();
    visitColorsView_->setFrame({0, 0, strip.width(), height});
    // A square as high as the row, 15 from the right edge: in a row of 320 by 44 it starts at 261
    // and ends at 305.
    countImageView_->setFrame({width - height - 15, 0, height, height});
    // An icon or a count text is enough to keep room at the right.
    bool counted = !countLabel()->text().empty() || iconView()->image();
    // For a row of 320 by 44 this gives 264 with an icon or count and 308 without.
    double contentWidth = width - 12 - (counted ? countImageView_->frame().width() : 0);
    contentView().setFrame({0, 0, contentWidth, height});

    // The strip is 44 wide as built, so the text starts at 48 and, with a content width of 264,
    // has 216 to wrap in.
    double x = strip.width() + 4;
    double available = contentWidth - x;
    ui::Label& title = textLabel();
    ui::Label* detail = detailTextLabel();
    bool hasTitle = !title.text().empty();
    bool hasDetail = detail && !detail->text().empty();
    // Frames land on whole points. Visibility is set both ways, so a label hidden by an earlier
    // layout reappears once it has a height.
    auto place = [&](ui::Label& label, double y, gfx::Size size) {
        label.setFrame({std::round(x), std::round(y), std::round(size.width), std::round(size.height)});
        label.setHidden(size.height == 0);
    };
    // One text is centred alone, two are centred as a block. With neither, the labels stay as the
    // base class placed them.
    if (hasTitle && hasDetail) {
        gfx::Size titleSize = sizeConstrainedToSize(title, {available, height});
        // The title is measured first and the detail gets the height it leaves. In a row of 44, a
        // title of 16 and a detail of 13 leave 15, so the title starts at 7 and the detail at 23.
        gfx::Size detailSize = sizeConstrainedToSize(*detail, {available, height - titleSize.height});
        double top = std::floor((height - titleSize.height - detailSize.height) / 2);
        place(title, top, titleSize);
        place(*detail, top + titleSize.height, detailSize);
    } else if (hasTitle) {
        gfx::Size size = sizeConstrainedToSize(title, {available, height});
        place(title, std::floor((height - size.height) / 2), size);
        if (detail)
            detail->setHidden(true);
    } else if (hasDetail) {
        gfx::Size size = sizeConstrainedToSize(*detail, {available, height});
        place(*detail, std::floor((height - size.height) / 2), size);
        title.setHidden(true);
    }
    // Puts the icon and count back if the accessory was cleared from outside; a displayed checkbox
    // is left alone.
    if (!accessoryView() && counted)
        setAccessoryView(countImageView_);
    countImageView_->showCountWhenNotEmpty();
    if (checkboxDisplayed_ && checkboxButton_) {
        // The side follows the row: 35.2 for a height of 44. Setting the bounds resizes the button
        // around its centre.
        double side = 0.8 * bounds().height();
        checkboxButton_->setBounds({0, 0, side, side});
    }
}
