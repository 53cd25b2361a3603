/*
 * Lays out table rows that pair a visit button at the left with a title and detail centred beside
 * it, and fills the accessory place of three variants. The list that configures a row sets texts,
 * image and count; the geometry is worked out afterwards, in layoutSubviews, from the size the row
 * has at that moment. The icon and to-do variants put their accessory in place before running the
 * shared layout, because that layout reads the content view's width. The row remembers its last
 * visit image and tint, so reuse seldom makes a new one.
 */
#include "Base/UI/HVTableViewVisitCell.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Graphics/Integral.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {

constexpr double VisitCellButtonX = 4, VisitCellButtonSide = 30;

// Accepts null because a row's style may give it no detail label.
bool hasText(ui::Label* label) {
    return label && !label->text().empty();
}

// Places the label at `left`, centred in the height as its size within the room asks; hidden when it needs
// no height.
void placeAlone(ui::Label& label, double left, double width, double height) {
    gfx::Size size = sizeConstrainedToSize(label, {width, height});
    // Rounding down keeps the label on a whole point: a text 17 high in a row of 44 gives 13.5, so
    // it starts at 13.
    double top = std::floor(static_cast<float>((height - size.height) / 2));
    label.setFrame(gfx::integral(gfx::Rect{left, top, size.width, size.height}));
    label.setHidden(size.height == 0);
}

} // namespace

HVTableViewVisitCell::HVTableViewVisitCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    double height = bounds().height();
    auto button = ui::Button::make(ui::ButtonType::Custom);
    // Centred for the height at construction, for example at 7 in a row of 44. The flexible top
    // and bottom margins keep it centred when the row gets another height.
    button->setFrame({VisitCellButtonX, (height - VisitCellButtonSide) / 2, VisitCellButtonSide, VisitCellButtonSide});
    button->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin |
                                ui::Autoresizing::FlexibleRightMargin);
    button->setAccessibilityLabel("visit");
    contentView().addSubview(button);
    // Only a weak reference is kept, so methods must check visitButton() for null before use.
    visitButton_ = button;
    textLabel().setNumberOfLines(2);
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 13));
    if (auto* detail = detailTextLabel())
        detail->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Bold", 11));
}

void HVTableViewVisitCell::showVisitImage(const char* name) {
    auto button = visitButton();
    if (!button)
        return;
    // A reused row mostly shows the image it showed: it is tinted again only when it changes.
    bool shown = visitImageName_ == name && shownImage_ && shownTint_ == iconColor_ &&
                 button->imageForState(ui::ControlStateNormal) == shownImage_;
    // Recorded even when the image stays as it is, so visitImageName() reports the last request.
    visitImageName_ = name;
    if (!shown) {
        auto image = imageNamed(name, iconColor_);
        button->setImage(image);
        shownImage_ = image;
        shownTint_ = iconColor_;
    }
    // Needed even for an unchanged image, as the button may have been hidden while the row served
    // another item.
    button->setHidden(false);
}

void HVTableViewVisitCell::fillVisitButton() {
    showVisitImage("full");
}

void HVTableViewVisitCell::halfVisitButton() {
    showVisitImage("half");
}

void HVTableViewVisitCell::emptyVisitButton() {
    showVisitImage("empty");
}

void HVTableViewVisitCell::layoutSubviews() {
    // The base layout goes first, so the label frames set below are the ones that stay.
    HVTableViewCell::layoutSubviews();
    auto button = visitButton();
    if (!button)
        return;
    // As far from the button as the button is from the edge.
    double left = 2 * button->frame().x() + button->frame().width();
    // With the button at 4 and 30 wide, the text starts at 38, and a content view 320 wide leaves
    // it 282.
    double width = contentView().bounds().width() - left;
    double height = contentView().bounds().height();
    ui::Label& title = textLabel();
    ui::Label* detail = detailTextLabel();
    bool withTitle = hasText(&title), withDetail = hasText(detail);
    if (withTitle && withDetail) {
        gfx::Size titleSize = sizeConstrainedToSize(title, {width, height});
        // The title takes its height first and the detail gets what remains. In a row of 60, a
        // title of 32 leaves the detail at most 28.
        gfx::Size detailSize = sizeConstrainedToSize(*detail, {width, height - titleSize.height});
        // Both labels are centred as one block: heights 32 and 14 in a row of 60 leave 14, so the
        // title starts at 7 and the detail at 39.
        double top = std::floor(static_cast<float>((height - titleSize.height - detailSize.height) / 2));
        title.setFrame(gfx::integral(gfx::Rect{left, top, titleSize.width, titleSize.height}));
        detail->setFrame(
            gfx::integral(gfx::Rect{left, top + titleSize.height, detailSize.width, detailSize.height}));
        // Set on each pass in both directions, so a label hidden for an earlier item comes back
        // when it has room again.
        title.setHidden(titleSize.height == 0);
        detail->setHidden(detailSize.height == 0);
    } else if (withTitle) {
        placeAlone(title, left, width, height);
        if (detail)
            detail->setHidden(true);
    } else if (withDetail) {
        placeAlone(*detail, left, width, height);
        title.setHidden(true);
    }
}

// MARK: Icon cell

HVTableViewVisitIconCell::HVTableViewVisitIconCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewVisitCell(style, std::move(reuseIdentifier)) {
    iconView_ = std::make_shared<ui::ImageView>();
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    iconView_->setClipsToBounds(true);
}

void HVTableViewVisitIconCell::layoutSubviews() {
    if (iconView_->image()) {
        // A row of 44 gives 35.2, rounded down to an icon of 35.
        double side = std::floor(0.8f * static_cast<float>(bounds().height()));
        iconView_->setFrame({0, 0, side, side});
        if (accessoryView() != iconView_)
            setAccessoryView(iconView_);
    } else if (accessoryView()) {
        // A reused row whose new item has no image gives the accessory's room back to the text.
        setAccessoryView(nullptr);
    }
    HVTableViewVisitCell::layoutSubviews();
}

// MARK: Count cell

HVTableViewVisitCountCell::HVTableViewVisitCountCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewVisitCell(style, std::move(reuseIdentifier)) {
    countImageView_ = std::make_shared<HVCountImageView>();
    setAccessoryView(countImageView_);
}

ui::Label& HVTableViewVisitCountCell::countLabel() const {
    return *countImageView_->countLabel();
}

void HVTableViewVisitCountCell::setCount(unsigned long count) {
    countImageView_->setCount(count);
    // The bubble's visibility is decided in layoutSubviews, so a new count has to ask for a layout
    // pass.
    setNeedsLayout();
}

void HVTableViewVisitCountCell::layoutSubviews() {
    HVTableViewVisitCell::layoutSubviews();
    countImageView_->showCountWhenNotEmpty();
}

// MARK: To-do cell

HVVisitToDoCell::HVVisitToDoCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewVisitCell(style, std::move(reuseIdentifier)) {
    toDoButton_ = makeToDoButton();
}

std::shared_ptr<ui::Button> HVVisitToDoCell::makeToDoButton() {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    tintToDoButton(*button, std::nullopt);
    button->setAccessibilityLabel("to-do");
    return button;
}

void HVVisitToDoCell::tintToDoButton(ui::Button& button, const std::optional<gfx::Color>& color) {
    // Without a colour the overload that takes only a name is used, which gives the images
    // untinted.
    button.setImage(color ? imageNamed("to-do", color) : imageNamed("to-do"), ui::ControlStateNormal);
    button.setImage(color ? imageNamed("done", color) : imageNamed("done"), ui::ControlStateSelected);
}

void HVVisitToDoCell::showToDoButton(ui::Button& button, bool selected) {
    button.setSelected(selected);
    button.setHidden(false);
}

void HVVisitToDoCell::setIconColor(std::optional<gfx::Color> color) {
    // Lists may set the colour each time they configure a row; stopping here avoids tinting both
    // images again.
    if (color == iconColor())
        return;
    // The visit image takes the new colour at the next full, half or empty call, when
    // showVisitImage finds that the tint differs.
    HVTableViewVisitCell::setIconColor(color);
    if (color)
        tintToDoButton(*toDoButton_, color);
}

void HVVisitToDoCell::selectToDoButton() {
    showToDoButton(*toDoButton_, true);
}

void HVVisitToDoCell::deselectToDoButton() {
    showToDoButton(*toDoButton_, false);
}

void HVVisitToDoCell::layoutSubviews() {
    // Unlike the icon's side this is not rounded: a row of 44 gives 35.2.
    double side = 0.8 * bounds().height();
    toDoButton_->setFrame({0, 0, side, side});
    if (accessoryView() != toDoButton_)
        setAccessoryView(toDoButton_);
    HVTableViewVisitCell::layoutSubviews();
}
