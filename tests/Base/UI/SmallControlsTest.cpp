/*
 * Checks small controls and helpers one by one, each test building what it needs without a shared
 * fixture. Controls that animate get a driver, whose wait() moves time on until the animation has
 * ended; others are laid out by a direct call. Where only the drawing tells the result, the view
 * is rendered to an image and single pixels are read. The helpers for images, links and relative
 * times are plain calls whose results are compared.
 */
#include "Base/UI/SmallControls.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVGridView.h"
#include "Base/UI/HVSegmentedControl.h"
#include "Base/UI/ImageExtensions.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

TEST(HVSegmentedControlTest, SegmentsShareTheWidthAndSelectionFallsBackToTheFirst) {
    ui::Driver driver;
    auto holder = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 100});
    driver.mainWindow().addSubview(holder);
    auto control = std::make_shared<HVSegmentedControl>(std::vector<std::string>{"One", "Two", "Three"});
    holder->addSubview(control);
    int changes = 0;
    control->addTarget(
        nullptr, [&](ui::Control&) { ++changes; }, ui::ControlEventValueChanged);
    control->layoutIfNeeded();
    auto buttons = control->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    // A third of 320 is 106.67, which becomes a whole 107; the next segment then starts at 2 × 107
    // = 214.
    EXPECT_EQ(buttons[1]->frame(), (gfx::Rect{107, 0, 107, 40}));
    EXPECT_EQ(buttons[2]->frame().x(), 214);
    EXPECT_EQ(control->selectedSegmentIndex(), 0); // laid out with segments: the first

    control->setSelectedSegmentIndex(2);
    // One event so far: the first segment, chosen by the layout, raised none, while a selection
    // made in code does.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(control->isTransitioning());
    control->setSelectedSegmentIndex(1); // ignored while the mark moves
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    // Lets the mark arrive; until then a new selection would be ignored, and the next check would
    // prove nothing.
    driver.wait(0.5);
    EXPECT_FALSE(control->isTransitioning());
    // Valid indexes are 0 to 2. One out of range selects the first segment instead of leaving the
    // selection at 2.
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    driver.wait(0.5);
    // Appending keeps the order of the titles.
    control->setTitle("Four", control->numberOfSegments());
    EXPECT_EQ(control->titleForSegmentAtIndex(3), "Four");
    // Position 1 puts the mark and the hairline at the top.
    control->setPosition(1);
    control->setNeedsLayout();
    control->layoutIfNeeded();
    EXPECT_EQ(control->selectionIndicator()->frame().y(), 0);
    EXPECT_EQ(control->hairline()->frame().y(), 0);
}

TEST(HVButtonTest, TheTitleLineGoesUnderOverOrAboveTheImage) {
    HVButton button({0, 0, 65, 65});
    button.label()->setFont(gfx::Font::system(12));
    // The height of one text line, needed below for where the title goes when it stands above the
    // button.
    double line = button.label()->font().ascender() - button.label()->font().descender();
    button.setContentVerticalAlignment(ui::ContentVerticalAlignment::Bottom);
    button.setLabelEdgeInsets({0, -5, 0, -5});
    button.layoutSubviews();
    // The title starts where the button's 65 points end. The insets of -5 widen it on both sides:
    // it starts at -5 and is 65 + 5 + 5 = 75 wide.
    EXPECT_EQ(button.label()->frame().y(), 65);
    EXPECT_EQ(button.label()->frame().x(), -5);
    EXPECT_EQ(button.label()->frame().width(), 75);
    button.setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);
    button.layoutSubviews();
    // The title ends at the button's top edge, rounded away from it to a whole point: a line of
    // 14.3 would start at -15.
    EXPECT_EQ(button.label()->frame().y(), std::floor(-line));
    // A pressed button shows a darkened copy of its image.
    button.imageView()->setImage(gfx::Image::filled(10, 10, gfx::Color::white()));
    // The image is pure white, so a red part under 0.6 in the pressed copy can only come from the
    // darkening.
    button.setHighlighted(true);
    ASSERT_TRUE(button.imageView()->highlightedImage());
    EXPECT_LT(button.imageView()->highlightedImage()->pixel(5, 5).rgba().red, 0.6);
}

namespace {

// Whether any pixel of the rows (points, at scale 1) is dark.
bool hasInkInRows(const gfx::Image& image, int from, int to) {
    // The row `to` is not included and the range stops at the image's bottom, so rows past the end
    // count as having no ink.
    for (int y = from; y < to && y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y).luminance() < 0.5)
                return true;
    return false;
}

} // namespace

TEST(HVLabelTest, PlainAndAttributedTextClearEachOtherAndAttributedTextStartsAtTheTop) {
    ui::Driver driver;
    auto label = std::make_shared<HVLabel>(gfx::Rect{0, 0, 200, 100});
    // A white ground makes every pixel without text light, which the ink test relies on.
    label->setBackgroundColor(gfx::Color::white());
    label->setText("Plain");
    gfx::AttributedString section("Section", {{gfx::attr::Font, gfx::Font::system(14)}});
    label->setAttributedText(section);
    EXPECT_EQ(label->text(), "Section");
    // The qualified call goes past the override to the base class, showing that its own text was
    // emptied and not just hidden.
    EXPECT_EQ(label->ui::Label::text(), ""); // the plain text is cleared
    auto image = ui::snapshotImage(*label, 1);
    ASSERT_TRUE(image);
    // Drawn from the top of the bounds, not centred as plain text is.
    EXPECT_TRUE(hasInkInRows(*image, 0, 20));
    EXPECT_FALSE(hasInkInRows(*image, 30, 100));
    // The height is that of the laid-out text, rounded up to whole points, not the 100 offered.
    EXPECT_EQ(label->sizeThatFits({200, 100}).height, std::ceil(gfx::TextLayout(section).size().height));

    label->setText("Plain");
    EXPECT_FALSE(label->attributedText());
    EXPECT_EQ(label->text(), "Plain");
    image = ui::snapshotImage(*label, 1);
    // Plain text is centred in the 100 points, so its ink lies around row 50 and the top stays
    // empty.
    EXPECT_FALSE(hasInkInRows(*image, 0, 30));
    EXPECT_TRUE(hasInkInRows(*image, 40, 60));
    label->setAttributedText(std::nullopt);
    EXPECT_EQ(label->text(), "Plain"); // clearing the attributed text keeps the plain one
}

TEST(HVCountImageViewTest, TheCountShrinksToHalfItsSizeToFit) {
    auto view = std::make_shared<HVCountImageView>();
    ASSERT_TRUE(view->iconView() && view->countImageView() && view->countLabel());
    EXPECT_EQ(view->subviews().size(), 3u);
    auto count = view->countLabel();
    count->setText("7");
    // Read from the label instead of written as a number, so the test holds for whatever size the
    // view sets up.
    double size = count->font().size();
    EXPECT_EQ(count->fittedFont().size(), size);
    count->setText("1234567890");
    // Shrinking stops at half: a 12-point count would go down to 6 points and no further, however
    // many digits it has.
    EXPECT_EQ(count->fittedFont().size(), size / 2);
    // The bubble lies under the count.
    EXPECT_TRUE(view->countImageView()->frame().contains(count->frame().center()));
}

TEST(HVPageControlTest, TheOutlinedStyleFillsOnlyTheCurrentDot) {
    auto pages = std::make_shared<HVPageControl>(gfx::Rect{0, 0, 100, 44});
    pages->setBackgroundColor(gfx::Color::black());
    pages->setNumberOfPages(3);
    pages->setCurrentPage(1);
    // Both tints are white, so the dots can differ only by being filled or outlined.
    pages->currentPageIndicatorTintColor = gfx::Color::white();
    pages->pageIndicatorTintColor = gfx::Color::white();
    // Three dots take 7 + 2 × 16 = 39 points, which leaves 30.5 on the left; half a dot more gives
    // 34. Points are multiplied by 4 because the snapshots are made at that scale.
    auto centreOf = [&](const gfx::Image& image, int dot) {
        // Dots 7 points wide, 16 apart, centred: the first one's centre is at 34 in a 100-point indicator.
        return image.pixel((34 + 16 * dot) * 4, 22 * 4).luminance();
    };
    auto filled = ui::snapshotImage(*pages, 4);
    EXPECT_GT(centreOf(*filled, 0), 0.5);
    EXPECT_GT(centreOf(*filled, 1), 0.5);
    pages->setStyle(HVPageControl::StyleOutlined);
    auto outlined = ui::snapshotImage(*pages, 4);
    EXPECT_LT(centreOf(*outlined, 0), 0.5);
    EXPECT_GT(centreOf(*outlined, 1), 0.5);
    // An outlined dot shows the black ground at its centre, here at 34 + 32 = 66. Its ring is read
    // 3 points to the left, at 63, just inside the radius of 3.5.
    EXPECT_LT(centreOf(*outlined, 2), 0.5);
    // The ring of another page is drawn.
    EXPECT_GT(outlined->pixel(int((34 + 32 - 3) * 4), 22 * 4).luminance(), 0.3);
}

TEST(HVSplitViewTest, PanesSideBySideStackedAndZoomed) {
    ui::Driver driver;
    auto split = std::make_shared<HVSplitView>(gfx::Rect{0, 0, 300, 200});
    auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>();
    split->addSubview(a);
    split->addSubview(b);
    split->setMargin(10);
    split->setVerticalSplit(true);
    split->layoutSubviews();
    // The margin counts three times across, at both edges and between the panes: (300 - 30) / 2 =
    // 135. The second pane starts at 10 + 135 + 10 = 155.
    EXPECT_EQ(a->frame(), (gfx::Rect{10, 10, 135, 180}));
    EXPECT_EQ(b->frame().x(), 155);
    // The zoomed pane takes all but the outer margins, 300 - 20 = 280. The same call on a zoomed
    // pane puts the split back.
    split->zoomSubview(a, 0);
    driver.wait(0.1);
    EXPECT_EQ(a->frame(), (gfx::Rect{10, 10, 280, 180}));
    split->zoomSubview(a, 0);
    driver.wait(0.1);
    EXPECT_EQ(a->frame(), (gfx::Rect{10, 10, 135, 180}));
}

TEST(HVAlertViewTest, TheCompletionHearsWhichButtonOnce) {
    HVAlertView alert("", "Delete?", "Cancel", {"Delete", "Archive"});
    EXPECT_EQ(alert.buttonTitleAtIndex(alert.cancelButtonIndex()), "Cancel");
    std::vector<std::pair<bool, long>> calls;
    alert.setCompletion([&](bool cancelled, long index) { calls.emplace_back(cancelled, index); });
    // The alert is not shown here; the test calls the dismissal handler itself. The second call,
    // with another index, must not reach the completion.
    alert.onDismiss(alert, alert.cancelButtonIndex());
    alert.onDismiss(alert, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].first);
}

TEST(ImageExtensionsTest, StripesRunUpwardsFromTheFirstColour) {
    auto image = verticalStripesWithColors({"FF0000", "00FF00", "0000FF"});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 1);
    EXPECT_EQ(image->pixelHeight(), 3);
    // Row 0 is the top, so the first colour lies in the last row, 2, and the third in row 0. Each
    // colour takes one pixel.
    EXPECT_GT(image->pixel(0, 2).rgba().red, 0.9);
    EXPECT_GT(image->pixel(0, 0).rgba().blue, 0.9);
    EXPECT_FALSE(verticalStripesWithColors({}));
}

TEST(StringExtensionsTest, CopiesWithoutNullsAndLinks) {
    // Nulls sit at three depths: a key of the outer dictionary, an element of the array, and a key
    // of a dictionary inside that array.
    fnd::Value value = fnd::Value::dictionary(
        {{"a", fnd::Value()},
         {"b", fnd::Value::array({1, fnd::Value(), fnd::Value::dictionary({{"c", fnd::Value()}})})}});
    fnd::Value clean = valueWithoutNULLObject(value);
    EXPECT_FALSE(clean.asDictionary().contains("a"));
    // The array loses its null and goes from three elements to two. The inner dictionary loses its
    // only key but stays as an empty one.
    ASSERT_EQ(clean["b"].asArray().size(), 2u);
    EXPECT_TRUE(clean["b"].asArray()[1].asDictionary().empty());

    EXPECT_EQ(websiteURL("example.org/fair"), "http://example.org/fair");
    EXPECT_EQ(websiteURL("HTTPS://example.org"), "HTTPS://example.org");
    EXPECT_EQ(websiteURL("ftp://example.org"), "http://ftp://example.org");
    // The plus sign and the digits stay; spaces, brackets and the hyphen go.
    EXPECT_EQ(phoneNumberURL("+33 (0)1 23-45"), "tel:+33012345");
    EXPECT_FALSE(emailURL("ann@example.org", false));

    auto page = youTubePathForSize("http://www.youtube.com/watch?v=abc123&t=4", {320.7, 180.2});
    ASSERT_TRUE(page);
    // The closing quote in the search shows that nothing follows the video id, so the other
    // parameters were cut off. The size is cut to whole points, 320.7 to 320.
    EXPECT_NE(page->find("/embed/abc123\""), std::string::npos);
    EXPECT_EQ(page->find("t=4"), std::string::npos);
    EXPECT_NE(page->find("width=\"320\" height=\"180\""), std::string::npos);
    EXPECT_FALSE(youTubePathForSize("http://example.org/video", {320, 180}));
}

TEST(StringExtensionsTest, RelativeTimes) {
    // A fixed zone and a passed-in "now" keep the results apart from the machine's clock and
    // settings.
    fnd::Calendar calendar(*fnd::TimeZone::named("Europe/Paris"), fnd::Locale("en_GB"));
    fnd::Date now = fnd::Date::fromSeconds(1'800'000'000);
    auto text = [&](double seconds, bool shortSymbols = false) {
        return stringTimeIntervalSinceNowInCalendar(now + seconds, calendar, shortSymbols, now);
    };
    // Less than a second away gives no text at all.
    EXPECT_EQ(text(-0.5), std::nullopt);
    // "Now" is 09:00 in Paris, so 26 hours earlier is 07:00 on the day before, which is named
    // instead of counted in hours.
    EXPECT_EQ(text(-26 * 3600), fnd::localizedString("schl_yesterday"));
    // Beside whole days the ten seconds are dropped.
    EXPECT_EQ(text(3 * 86400 + 10), fnd::formatLocalized(fnd::localizedString("schl_in_the_future"),
                                                         fnd::localizedFormat("schl_days", 3LL)));
    EXPECT_EQ(text(-(2 * 3600 + 5 * 60)),
              fnd::formatLocalized(fnd::localizedString("schl_in_the_past"),
                                   fnd::localizedFormat("schl_hours", 2LL) + " " +
                                       fnd::localizedFormat("schl_minutes", 5LL)));
    // One second short of a minute, so the amount is still given in seconds.
    EXPECT_EQ(text(-59), fnd::formatLocalized(fnd::localizedString("schl_in_the_past"),
                                              fnd::localizedFormat("schl_seconds", 59LL)));
    // The amounts show their numbers: short symbols join hours and minutes without a space.
    EXPECT_EQ(text(20 * 60, true), "in 20min");
    // These expectations are written out because ones built from the same localized formats would
    // also match if a number were missing from the text.
    EXPECT_EQ(text(3600 + 20 * 60, true), "in 1h20min");
    EXPECT_EQ(text(-(2 * 3600 + 5 * 60)), "2 hours 5 minutes ago");
    EXPECT_EQ(text(3 * 86400 + 10, true), "in 3d");
}
