/*
 * Checks how the visit cells of a list arrange their labels, buttons, icons and counts. A helper
 * builds a cell of a given class, sets its frame and texts and runs one layout; the tests then
 * read frames, hidden flags and images straight from the cell, with no screen or driver. What a
 * cell shows in its accessory place is settled during layout, so a test that changes an icon or a
 * count lays the cell out again before it looks.
 */
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A cell of the list's width laid out at a row height.
template <typename Cell> std::shared_ptr<Cell> laidOut(double height, const std::string& title,
                                                      const std::string& detail) {
    // The frame and both texts are set before the layout, since the positions are worked out from
    // the row's height and the labels' contents. A later change needs another layoutSubviews.
    auto cell = std::make_shared<Cell>(ui::TableViewCellStyle::Subtitle, "id");
    cell->setFrame({0, 0, 320, height});
    cell->textLabel().setText(title);
    cell->detailTextLabel()->setText(detail);
    cell->layoutSubviews();
    return cell;
}

// The top of a block centred in the row, rounded down to a whole point: a block of 21 in a row of
// 50 gives 14.5 and so 14. The value passes through float before it is rounded, which can matter
// when it lies very close to a whole number.
double centredTop(double height, double blockHeight) {
    return std::floor(static_cast<float>((height - blockHeight) / 2));
}

} // namespace

// The labels stand beside the visit button (38 points in: twice its x plus its width) and are centred as one
// block, whatever the row's height; a label without text is hidden.
TEST(HVTableViewVisitCellTest, TheLabelsAreCentredAsOneBlockBesideTheVisitButton) {
    struct Case {
        double height;
        const char* title;
        const char* detail;
    };
    // Title alone, detail alone and both in a row of 50, then both in a taller row, so that a
    // position fixed for one height would fail.
    for (const Case& c : {Case{50, "Acme Robotics", ""}, Case{50, "", "Hall 3, B12"},
                          Case{50, "Acme Robotics", "Hall 3, B12"}, Case{90, "Acme Robotics", "Hall 3, B12"}}) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.detail + " in " + std::to_string(c.height));
        auto cell = laidOut<HVTableViewVisitCell>(c.height, c.title, c.detail);
        auto button = cell->visitButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame().x(), 4);
        EXPECT_EQ(button->frame().width(), 30);
        // The button is centred by its middle, at 25 in a row of 50 and at 45 in a row of 90.
        EXPECT_EQ(button->frame().midY(), c.height / 2);
        ui::Label& title = cell->textLabel();
        ui::Label& detail = *cell->detailTextLabel();
        // A label without text counts as zero high, whatever its frame says, so the remaining
        // label is centred by itself.
        double titleHeight = *c.title ? title.frame().height() : 0;
        double detailHeight = *c.detail ? detail.frame().height() : 0;
        EXPECT_EQ(title.isHidden(), !*c.title);
        EXPECT_EQ(detail.isHidden(), !*c.detail);
        // The upper visible label marks the top of the block: the title if there is one, otherwise
        // the detail.
        const ui::Label& first = *c.title ? title : detail;
        EXPECT_EQ(first.frame().x(), 38);
        EXPECT_EQ(first.frame().y(), centredTop(c.height, titleHeight + detailHeight));
        if (*c.title && *c.detail) {
            EXPECT_EQ(detail.frame().x(), 38);
            EXPECT_EQ(detail.frame().y(), title.frame().maxY());
        }
    }
}

// A long title wraps to two lines at most, and the detail follows right under it.
TEST(HVTableViewVisitCellTest, ALongTitleWrapsToTwoLinesWithTheDetailBelow) {
    std::string longTitle = "The International Federation of Precision Machining and Additive "
                            "Manufacturing Equipment Makers of Europe";
    auto one = laidOut<HVTableViewVisitCell>(60, "Acme", "Hall 3");
    auto many = laidOut<HVTableViewVisitCell>(60, longTitle, "Hall 3");
    // A short title in the same row gives the height of one line, so the check holds for whatever
    // font the cell uses.
    double line = one->textLabel().frame().height();
    EXPECT_EQ(many->textLabel().numberOfLines(), 2);
    EXPECT_NEAR(many->textLabel().frame().height(), 2 * line, 2);
    // The labels begin at 38, which leaves 282 of the 320 points for the text.
    EXPECT_LE(many->textLabel().frame().width(), 320 - 38);
    EXPECT_NEAR(many->detailTextLabel()->frame().y(), many->textLabel().frame().maxY(), 1);
}

TEST(HVTableViewVisitCellTest, TheVisitImagesShowTheButtonAgain) {
    auto cell = laidOut<HVTableViewVisitCell>(44, "Acme", "");
    auto button = cell->visitButton();
    // The three methods are called through member pointers. Hiding the button and clearing its
    // image before each call means that none can pass on what the one before it left behind.
    for (auto show : {&HVTableViewVisitCell::fillVisitButton, &HVTableViewVisitCell::halfVisitButton,
                      &HVTableViewVisitCell::emptyVisitButton}) {
        button->setHidden(true);
        button->setImage(nullptr);
        ((*cell).*show)();
        EXPECT_FALSE(button->isHidden());
        EXPECT_TRUE(button->imageForState(ui::ControlStateNormal));
    }
    // Tinted with the icon colour: another picture than the plain one.
    cell->fillVisitButton();
    auto plain = button->imageForState(ui::ControlStateNormal);
    cell->setIconColor(gfx::Color::rgb(0.8, 0.1, 0.1));
    cell->fillVisitButton();
    // This compares the image objects, not their pixels.
    EXPECT_NE(button->imageForState(ui::ControlStateNormal), plain);
}

// The icon takes the accessory place, a square of four fifths of the row; without it the labels widen.
TEST(HVTableViewVisitCellTest, TheIconCellLosesItsAccessoryWithItsIcon) {
    auto cell = laidOut<HVTableViewVisitIconCell>(50, "A rather long exhibitor name for the row", "Hall 3");
    // The icon view has no image yet, so the cell has no accessory, and the width measured here is
    // the full one for the comparisons below.
    EXPECT_FALSE(cell->accessoryView());
    double wide = cell->contentView().bounds().width();

    cell->iconView()->setImage(gfx::Image::filled(64, 64, gfx::Color::black()));
    cell->layoutSubviews();
    EXPECT_EQ(cell->accessoryView(), cell->iconView());
    // Four fifths of the row of 50 make 40, in both directions although the image is 64 by 64.
    EXPECT_EQ(cell->iconView()->frame().width(), 40);
    EXPECT_EQ(cell->iconView()->frame().height(), 40);
    EXPECT_EQ(cell->iconView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_LT(cell->contentView().bounds().width(), wide);

    cell->iconView()->setImage(nullptr);
    // Taking the image away has its effect at the next layout, which gives the labels exactly
    // their earlier width back.
    cell->layoutSubviews();
    EXPECT_FALSE(cell->accessoryView());
    EXPECT_EQ(cell->contentView().bounds().width(), wide);
}

TEST(HVTableViewVisitCellTest, TheCountShowsZeroAndAnEmptyTextHidesTheBubble) {
    auto cell = laidOut<HVTableViewVisitCountCell>(44, "Robotics", "");
    // The accessory is there even without a count; its bubble image and the label are hidden
    // instead.
    EXPECT_EQ(cell->accessoryView(), cell->countImageView());
    EXPECT_TRUE(cell->countLabel().isHidden());
    EXPECT_TRUE(cell->countImageView()->countImageView()->isHidden());
    // Zero is a count like others and shows the bubble. What hides it is an empty text, not the
    // number.
    cell->setCount(0);
    cell->layoutSubviews();
    EXPECT_EQ(cell->countLabel().text(), "0");
    EXPECT_FALSE(cell->countLabel().isHidden());
    EXPECT_FALSE(cell->countImageView()->countImageView()->isHidden());
    cell->setCount(37);
    cell->layoutSubviews();
    EXPECT_EQ(cell->countLabel().text(), "37");
    // The text is emptied on the label itself, past setCount, so the layout has to go by the text
    // it finds.
    cell->countLabel().setText("");
    cell->layoutSubviews();
    EXPECT_TRUE(cell->countLabel().isHidden());
    EXPECT_TRUE(cell->countImageView()->countImageView()->isHidden());
}

// The to-do marks are tinted once per colour; without a colour they stay plain.
TEST(HVTableViewVisitCellTest, TheToDoToggleIsTintedOncePerColour) {
    auto cell = laidOut<HVVisitToDoCell>(50, "Acme", "");
    auto toDo = cell->toDoButton();
    // The untinted marks for both states are kept as the reference for the comparisons below.
    auto plainToDo = toDo->imageForState(ui::ControlStateNormal);
    auto plainDone = toDo->imageForState(ui::ControlStateSelected);
    ASSERT_TRUE(plainToDo);
    ASSERT_TRUE(plainDone);
    EXPECT_NE(plainToDo, plainDone);
    cell->setIconColor(std::nullopt);
    // No colour leaves the very same image object in place.
    EXPECT_EQ(toDo->imageForState(ui::ControlStateNormal), plainToDo);

    gfx::Color red = gfx::Color::rgb(0.8, 0.1, 0.1);
    cell->setIconColor(red);
    auto tinted = toDo->imageForState(ui::ControlStateNormal);
    EXPECT_NE(tinted, plainToDo);
    EXPECT_NE(toDo->imageForState(ui::ControlStateSelected), plainDone);
    cell->setIconColor(red);
    // Setting the same colour again must not make new images; since image objects are compared, a
    // second tinting would show up as a different one even if it looked alike.
    EXPECT_EQ(toDo->imageForState(ui::ControlStateNormal), tinted);
    cell->setIconColor(gfx::Color::rgb(0.1, 0.1, 0.8));
    // Another colour has to replace the images already tinted.
    EXPECT_NE(toDo->imageForState(ui::ControlStateNormal), tinted);

    // Layout makes it the accessory, four fifths of the row; the marks show done or to do.
    cell->layoutSubviews();
    EXPECT_EQ(cell->accessoryView(), toDo);
    EXPECT_EQ(toDo->frame().height(), 40);
    // Hidden beforehand, so that selecting has to show the button as well as mark it.
    toDo->setHidden(true);
    cell->selectToDoButton();
    EXPECT_TRUE(toDo->isSelected());
    EXPECT_FALSE(toDo->isHidden());
    cell->deselectToDoButton();
    EXPECT_FALSE(toDo->isSelected());
}

TEST(HVTableViewVisitCellTest, TheCellsAreMadeByName) {
    for (const char* name : {"HVTableViewVisitCell", "HVTableViewVisitIconCell", "HVTableViewVisitCountCell",
                             "HVVisitToDoCell"}) {
        // The names are the strings by which the registry finds the classes, so renaming a class
        // means changing its registered name too. Comparing className shows that the registry made
        // that class and not another.
        auto cell = HVCellClassRegistry::make(name, ui::TableViewCellStyle::Subtitle, "id");
        EXPECT_EQ(cell->className(), name);
    }
}
