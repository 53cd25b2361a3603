/*
 * Checks the table cells, section header, row height functions, cell registry and placeholder text
 * view, mostly by comparing frames with numbers worked out from the same margins. Tests of pure
 * geometry build a view on its own, set a frame and call layout by hand. Tests that need touches,
 * focus or drawing put the view in the driver's window first and let the driver settle. Expected
 * text heights come from a separate text layout, so they follow the font instead of being fixed
 * numbers.
 */
#include "Base/Model/EventModel.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVPlaceHolderTextView.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewFormCells.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/TableViewCellHeight.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Measures the text apart from the code under test, so a header or row height can be compared with
// what the layout engine gives for the same font and width.
double textHeight(std::string_view text, const gfx::Font& font, double width) {
    return gfx::TextLayout(gfx::AttributedString(text, {{gfx::attr::Font, font}}), width, 0).size().height;
}

// A view in the driver's window, so that touches reach it.
template <typename V> std::shared_ptr<V> placed(ui::Driver& driver, std::shared_ptr<V> view, gfx::Rect frame) {
    // The frame is set before the view joins the window, so the layout and settling that follow
    // work with the final size and the screen centre used for taps is right.
    view->setFrame(frame);
    driver.mainWindow().addSubview(view);
    view->layoutIfNeeded();
    driver.settle();
    return view;
}

} // namespace

TEST(HVTableViewCellTest, TheImageKeepsTwoPointsOfAirAndTheCountBadgeHidesWithoutText) {
    HVTableViewCell cell(ui::TableViewCellStyle::Subtitle, "id");
    cell.setFrame({0, 0, 320, 50});
    cell.imageView().setImage(gfx::Image::filled(40, 40, gfx::Color::black()));
    // Layout is called by hand because these cells are in no window. The numbers checked next are
    // (50 - 40) / 2 + 2 = 7 for the top and 40 - 2 * 2 = 36 for the height.
    cell.layoutSubviews();
    // The base centres a 40-point image in the 50-point row; the cell takes 2 points off each side.
    EXPECT_EQ(cell.imageView().frame().y(), 7);
    EXPECT_EQ(cell.imageView().frame().height(), 36);
    EXPECT_EQ(cell.imageView().contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_FALSE(cell.favorite());

    HVTableViewCountCell count(ui::TableViewCellStyle::Default, "count");
    count.setFrame({0, 0, 320, 44});
    EXPECT_EQ(count.accessoryView(), count.countImageView());
    count.layoutSubviews();
    EXPECT_TRUE(count.countLabel().isHidden());
    EXPECT_TRUE(count.countImageView()->countImageView()->isHidden());
    // Zero is a count like any other and shows "0"; what hides the badge is an empty label text.
    // The visibility is checked after a layout pass each time, since that is where it is brought
    // up to date.
    count.setCount(0);
    count.layoutSubviews();
    EXPECT_EQ(count.countLabel().text(), "0");
    EXPECT_FALSE(count.countLabel().isHidden());
    EXPECT_FALSE(count.countImageView()->countImageView()->isHidden());
    count.countLabel().setText("");
    count.layoutSubviews();
    EXPECT_TRUE(count.countLabel().isHidden());

    HVTableViewSwitchCell switchCell;
    ASSERT_TRUE(switchCell.switchButton());
    EXPECT_EQ(switchCell.accessoryView(), switchCell.switchButton());
}

TEST(HVTableViewCellTest, TheAllRowHighlightsWhileTouchedAndRunsOnlyForOneFinger) {
    ui::Driver driver;
    // The design is a managed object, so it needs a context, and an in-memory store is enough to
    // insert it without touching the disk.
    auto coordinator = store::Coordinator::create(eventModel());
    ASSERT_TRUE(coordinator->addInMemoryStore());
    auto context = store::Context::create(coordinator);
    auto design = HVDesign::insertInManagedObjectContext(*context);
    design->setContentOddColor("FFFFFF");
    design->setContentSelectionColor("FF0000");
    // Colours are stored as hex strings: "000080" has blue 0x80, which is 128 of 255, as expected
    // of the text label below.
    design->setContentTxtColor("000080");
    auto all = placed(driver, std::make_shared<HVTableViewAllCell>(), {0, 100, 320, 44});
    all->setDesign(*design);
    EXPECT_EQ(all->contentView().backgroundColor(), gfx::Color::rgb(1, 1, 1));
    EXPECT_EQ(all->textLabel().textColor(), gfx::Color::rgb(0, 0, 128 / 255.0));
    int touched = 0;
    all->onTouch = [&] { ++touched; };

    gfx::Point inside = driver.screenCenter(*all);
    // The press and the release are sent apart so that the highlight between them can be seen; a
    // single tap would show just the end state.
    driver.touchDown(inside);
    EXPECT_EQ(all->contentView().backgroundColor(), gfx::Color::rgb(1, 0, 0));
    driver.touchUp(inside);
    EXPECT_EQ(all->contentView().backgroundColor(), gfx::Color::rgb(1, 1, 1));
    EXPECT_EQ(touched, 1);

    // Two fingers: highlighted, back to plain, and no touch reported.
    driver.touchDown(inside, 0);
    // The second finger lands 40 points to the right, still inside the 320-point cell, and lifts
    // first. The counter must stay at the 1 left by the earlier single touch.
    driver.touchDown({inside.x + 40, inside.y}, 1);
    driver.touchUp({inside.x + 40, inside.y}, 1);
    driver.touchUp(inside, 0);
    EXPECT_EQ(all->contentView().backgroundColor(), gfx::Color::rgb(1, 1, 1));
    EXPECT_EQ(touched, 1);

    // Placed at y 200, clear of the first cell, which ends at 144, so a tap on one cannot reach
    // the other.
    auto add = placed(driver, std::make_shared<HVTableViewAddCell>(), {0, 200, 320, 44});
    EXPECT_EQ(add->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    int added = 0;
    add->onTouch = [&] { ++added; };
    driver.tap(driver.screenCenter(*add));
    EXPECT_EQ(added, 1);
}

TEST(HVTableViewCellTest, TheTextFieldStandsWhereTheStyleLabelWouldBe) {
    HVTableViewTextFieldCell value1(ui::TableViewCellStyle::Value1, "v1");
    value1.setFrame({0, 0, 320, 44});
    value1.textField()->setText("Ada");
    value1.layoutSubviews();
    // Read after the layout, because the content view and the label get their frames there and the
    // expected field frame is built from both.
    gfx::Rect content = value1.contentView().bounds();
    gfx::Rect label = value1.textLabel().frame();
    // Without a detail text the field stops 6 points before the right edge.
    EXPECT_TRUE(value1.textLabel().isHidden());
    // The field takes the hidden label's left edge, top and height. Its width is what remains up
    // to 6 points before the content edge: with a label at x 10 in a content width of 320 that
    // would be 304.
    EXPECT_EQ(value1.textField()->frame(),
              (gfx::Rect{label.x(), label.y(), content.width() - 6 - label.x(), label.height()}));
    EXPECT_EQ(value1.textField()->font(), value1.textLabel().font());
    // With one, 6 points before the detail label.
    value1.detailTextLabel()->setText("Mandatory");
    value1.layoutSubviews();
    EXPECT_EQ(value1.textField()->frame().maxX(), value1.detailTextLabel()->frame().x() - 6);

    struct Case {
        ui::TableViewCellStyle style;
        bool detailLabel; // the style's label is the detail label
    };
    // Value2 puts its main text in the detail label and Subtitle in the text label, so the field
    // has to follow a different label in each. Both stop 14 points before the right edge, not 6 as
    // in Value1.
    for (Case c : {Case{ui::TableViewCellStyle::Value2, true}, Case{ui::TableViewCellStyle::Subtitle, false}}) {
        HVTableViewTextFieldCell cell(c.style, "c");
        cell.setFrame({0, 0, 320, 44});
        cell.textField()->setText("Lovelace");
        cell.layoutSubviews();
        const ui::Label& styleLabel = c.detailLabel ? *cell.detailTextLabel() : cell.textLabel();
        gfx::Rect l = styleLabel.frame();
        EXPECT_EQ(cell.textField()->frame(),
                  (gfx::Rect{l.x(), l.y(), cell.contentView().bounds().width() - 14 - l.x(), l.height()}))
            << static_cast<int>(c.style);
        // After the layout the style's label carries the field's text too, so the two must agree.
        EXPECT_EQ(styleLabel.text(), "Lovelace");
    }
    HVTableViewTextFieldCell plain(ui::TableViewCellStyle::Default, "d");
    plain.setFrame({0, 0, 320, 44});
    plain.layoutSubviews();
    // The default style does not follow a label: the field fills the content height and loses 14
    // points on each side, 28 in width.
    EXPECT_EQ(plain.textField()->frame(), plain.contentView().bounds().insetBy(14, 0));

    // The text view cell keeps 2 points where the field keeps its margin, and no gap before the detail.
    HVTableViewTextViewCell text(ui::TableViewCellStyle::Value1, "t");
    text.setFrame({0, 0, 320, 88});
    text.layoutSubviews();
    EXPECT_EQ(text.textView()->frame().maxX(), text.contentView().bounds().width());
    // The cell's editing state is passed on to the text view in both directions, so text can be
    // changed just while the cell is being edited.
    text.setEditing(true);
    EXPECT_TRUE(text.textView()->isEditable());
    text.setEditing(false);
    EXPECT_FALSE(text.textView()->isEditable());
}

TEST(HVTableViewCellTest, TheRequiredMarkerIsAddedOnceAndHiddenWhileEditing) {
    ui::Driver driver;
    auto cell = placed(driver, std::make_shared<HVTableViewTextFieldCell>(), {0, 100, 320, 44});
    auto field = cell->textField();
    cell->setRequired(true);
    auto marker = field->rightView();
    ASSERT_TRUE(marker);
    // Marking the cell a second time must keep the same marker view, which the pointer comparison
    // below checks.
    cell->setRequired(true);
    EXPECT_EQ(field->rightView(), marker);
    EXPECT_TRUE(cell->isRequired());
    driver.settle();
    EXPECT_TRUE(driver.find(fnd::localizedString("global_required")));
    // Focus stands for editing here. The marker text must leave the screen while the field has it
    // and return afterwards, without the required flag being set again.
    field->becomeFirstResponder();
    driver.settle();
    EXPECT_FALSE(driver.find(fnd::localizedString("global_required")));
    field->resignFirstResponder();
    driver.settle();
    EXPECT_TRUE(driver.find(fnd::localizedString("global_required")));
    // Clearing the flag removes the marker from the field altogether, unlike editing, which just
    // hides it.
    cell->setRequired(false);
    EXPECT_FALSE(field->rightView());
}

TEST(HVSectionHeaderViewTest, EveryHeaderIsAsHighAsItsLaidOutText) {
    // Short plain texts skip the layout; wide glyphs, other scripts and long texts do not.
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 320, 480}, ui::TableViewStyle::Plain);
    // The texts cover both ways of finding the height: short plain ones that may take the shortcut
    // and ones that must be laid out. A shortcut that judged by length alone would be caught by
    // the rows of wide glyphs.
    for (const char* text : {"A", "value 1234", "WWWWWWWWWWWWWW", "@@@@@@@@@@@@@@", "\xC3\x84rger \xE6\x97\xA5",
                             "A header long enough to wrap over two lines of the plain table's width"}) {
        HVSectionHeaderView header;
        header.setText(text);
        gfx::Size size = header.sizeThatFitsTableView(*table);
        // The measurement uses the width the header itself returned, so both sides wrap at the
        // same place. The 4 points are the header's vertical padding, in line with the 2-point top
        // offset of its text rectangle.
        EXPECT_DOUBLE_EQ(size.height, textHeight(text, gfx::Font::boldSystem(16), size.width) + 4) << text;
    }
}

TEST(HVSectionHeaderViewTest, TheTextSitsInsideThePlainTableMarginAndTheGradientIsClamped) {
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 320, 480}, ui::TableViewStyle::Plain);
    auto header = std::make_shared<HVSectionHeaderView>(gfx::Rect{0, 0, 320, 24});
    header->setText("Halls");
    table->addSubview(header);
    // -6 of the plain table plus the 8-point margin.
    EXPECT_EQ(header->textRect().x(), 2);
    EXPECT_EQ(header->textRect().y(), 2);
    gfx::Size size = header->sizeThatFitsTableView(*table);
    // The margin of 2 is taken off both sides, which leaves 316 points for the text.
    EXPECT_EQ(size.width, 320 - 2 * (-6 + 8));
    EXPECT_DOUBLE_EQ(size.height, textHeight("Halls", gfx::Font::boldSystem(16), size.width) + 4);

    // The outer stops are the background 0.1 darker and 0.1 lighter per component. These values
    // reach both limits: blue 0.05 - 0.1 becomes 0, and red 0.95 + 0.1 becomes 1.
    header->setBackgroundColor(gfx::Color::rgb(0.95, 0.5, 0.05));
    auto stops = header->gradientColors();
    EXPECT_EQ(stops[0], gfx::Color::rgb(0.85, 0.4, 0));
    EXPECT_EQ(stops[1], gfx::Color::rgb(0.95, 0.5, 0.05));
    EXPECT_EQ(stops[2].rgba().red, 1);
    EXPECT_DOUBLE_EQ(stops[2].rgba().blue, 0.15);
    // A grey background is taken as its RGB form.
    header->setBackgroundColor(gfx::Color::grey(0.98));
    stops = header->gradientColors();
    EXPECT_EQ(stops[2], gfx::Color::rgb(1, 1, 1));
    // For the grey, 0.98 - 0.1 gives 0.88, while 0.98 + 0.1 is cut to 1 in the last stop.
    EXPECT_DOUBLE_EQ(stops[0].rgba().green, 0.88);
    // On a grouped table, off any table.
    auto grouped = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 320, 480}, ui::TableViewStyle::Grouped);
    // The text rectangle depends on the table the header is in now, so moving the same header
    // changes its left edge: 3 + 8 = 11 here, and just the 8-point margin once it has no table.
    grouped->addSubview(header);
    EXPECT_EQ(header->textRect().x(), 3 + 8);
    header->removeFromSuperview();
    EXPECT_EQ(header->textRect().x(), 8);
}

TEST(TableViewCellHeightTest, HeightsForEveryStyleWithAndWithoutAnImage) {
    ui::TableView plain({0, 0, 320, 480}, ui::TableViewStyle::Plain);
    plain.setRowHeight(44);
    ui::TableView grouped({0, 0, 320, 480}, ui::TableViewStyle::Grouped);
    grouped.setRowHeight(30);
    EXPECT_EQ(cellMargin(plain), -6);
    EXPECT_EQ(cellMargin(grouped), 3);
    // The grouped margin shrinks with the table: an 18-point table gets 2 where the 320-point one
    // gets 3.
    ui::TableView narrow({0, 0, 18, 480}, ui::TableViewStyle::Grouped);
    EXPECT_EQ(cellMargin(narrow), 2);

    gfx::Font font = gfx::Font::system(14);
    const std::string text = "A long description of the stand that wraps over several lines of the row, and on "
                             "and on, so that the row grows with it well beyond its usual height.";
    auto expected = [&](double width) {
        // The expected row is the text height plus 16, raised to the grouped table's row height of
        // 30 and then cut to a whole number, so 61.7 would become 61.
        return static_cast<unsigned>(std::max(textHeight(text, font, width) + 16, 30.0));
    };
    // Never below the row height.
    EXPECT_EQ(heightCellForText(plain, "x", font, 200), 44u);
    EXPECT_EQ(heightCellForText(grouped, text, font, 200), expected(200));

    // The grouped margin of 3 comes off both sides, leaving 314. The default style then wraps at
    // 314 - 22 = 292 points and Value2 at 314 - 97 = 217.
    double w = 320 - 2 * 3;
    EXPECT_EQ(heightCellStyle(grouped, ui::TableViewCellStyle::Default, text, font), expected(w - 22));
    EXPECT_EQ(heightCellStyle(grouped, ui::TableViewCellStyle::Value2, text, font), expected(w - 97));
    // The 18 extra points are added after the minimum is applied, so a short text in this style
    // would give 30 + 18 = 48.
    EXPECT_EQ(heightCellStyle(grouped, ui::TableViewCellStyle::Subtitle, text, font), expected(w - 22) + 18);
    // Value1 has no computed height and gives 0, so a caller must not use the result as a row
    // height for that style.
    EXPECT_EQ(heightCellStyle(grouped, ui::TableViewCellStyle::Value1, text, font), 0u);
    // The width is cut to a whole number before the text is measured: 314 - 40.5 - 22 = 251.5
    // becomes 251.
    EXPECT_EQ(heightCellStyle(grouped, ui::TableViewCellStyle::Default, text, font, 40.5),
              expected(std::trunc(w - 40.5 - 22)));
    // The image variant needs two passes. The height found without an image is reserved as width,
    // with 15 points more, and the text is measured again in what is left: a first height of 60
    // gives 314 - (10 + 60 + 15) - 22 = 207.
    unsigned first = heightCellStyle(grouped, ui::TableViewCellStyle::Default, text, font, 10);
    EXPECT_EQ(heightCellStyleWithImage(grouped, ui::TableViewCellStyle::Default, text, font, 10),
              expected(std::trunc(w - (10 + first + 15) - 22)));
    EXPECT_EQ(heightCellStyleWithImage(grouped, ui::TableViewCellStyle::Value1, text, font), 0u);
}

TEST(HVCellClassRegistryTest, AnUnknownOrFailingNameGivesAListCellAndALogLine) {
    std::vector<std::string> lines;
    // Log lines go to a local list so that they can be counted. The sink refers to that list,
    // which is why the previous sink is put back before the list goes out of scope.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto count = HVCellClassRegistry::make("HVTableViewCountCell", ui::TableViewCellStyle::Subtitle, "id");
    EXPECT_TRUE(std::dynamic_pointer_cast<HVTableViewCountCell>(count));
    EXPECT_EQ(count->reuseIdentifier(), "id");
    EXPECT_EQ(count->style(), ui::TableViewCellStyle::Subtitle);
    // A name that is found and gives a cell must log nothing, so the two lines counted later
    // belong to the two fallbacks.
    EXPECT_TRUE(lines.empty());

    // This name is registered but its factory gives null, which must end in the same plain cell as
    // a name that is not registered.
    HVCellClassRegistry::add("HVNothingCell", [](ui::TableViewCellStyle, const std::string&) { return nullptr; });
    for (const char* name : {"HVNoSuchCell", "HVNothingCell"}) {
        auto cell = HVCellClassRegistry::make(name, ui::TableViewCellStyle::Subtitle, "id");
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->className(), "HVTableViewCell");
        // The fallback cell keeps the requested identifier, so the table can still reuse it under
        // that name.
        EXPECT_EQ(cell->reuseIdentifier(), "id");
    }
    fnd::setLogSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("HVNoSuchCell"), std::string::npos);
}

TEST(HVPlaceHolderTextViewTest, ThePlaceholderGoesWithTheFirstCharacterAndComesBackWithTheLast) {
    ui::Driver driver;
    auto view = placed(driver, std::make_shared<HVPlaceHolderTextView>(gfx::Rect{0, 0, 300, 120}),
                       {10, 100, 300, 120});
    // An empty view with no placeholder set has nothing to draw, so empty text alone is not
    // enough.
    EXPECT_FALSE(view->shouldDrawPlaceholder());
    view->setPlaceholder("Your note");
    EXPECT_TRUE(view->shouldDrawPlaceholder());
    driver.settle();
    // The count is read after settling, because drawing happens then and not inside the setter. It
    // serves as the baseline for the unchanged placeholder below.
    std::size_t draws = view->placeholderDrawCount();
    EXPECT_GT(draws, 0u);
    // The same placeholder again draws nothing.
    view->setPlaceholder("Your note");
    driver.settle();
    EXPECT_EQ(view->placeholderDrawCount(), draws);

    view->becomeFirstResponder();
    driver.type("N");
    EXPECT_FALSE(view->shouldDrawPlaceholder());
    driver.type("o");
    driver.settle();
    // Taken while the view holds "No". The first backspace leaves "N" and keeps the placeholder
    // away; the second empties the text, and the count must then rise above this value.
    std::size_t typed = view->placeholderDrawCount();
    driver.type("\b");
    EXPECT_FALSE(view->shouldDrawPlaceholder());
    driver.type("\b");
    EXPECT_TRUE(view->shouldDrawPlaceholder());
    driver.settle();
    EXPECT_GT(view->placeholderDrawCount(), typed);

    // A placeholder set on a view that has text shows nothing.
    HVPlaceHolderTextView filled({0, 0, 200, 80});
    // The text is set first, so this covers a placeholder that arrives late, where the setter must
    // take the existing text into account.
    filled.setText("Already written");
    filled.setPlaceholder("Your note");
    EXPECT_FALSE(filled.shouldDrawPlaceholder());
}
