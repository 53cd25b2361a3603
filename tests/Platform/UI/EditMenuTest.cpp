/*
 * Exercises the shared edit menu through real touches on text fields and a text view. A long press
 * brings up the menu, the titles on offer are compared with what the selection, the pasteboard and
 * the field's secrecy allow, and a tap on a title runs the command. Menu and pasteboard are both
 * shared, so what one step leaves there decides what the next is offered, and tests that depend on
 * the pasteboard clear it first.
 */
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Holding for 0.7 s of virtual time is enough for the press to count as long. The menu is expected
// to stay up after the finger lifts, so callers look at it once this returns.
void longPress(Driver& driver, Point at) {
    driver.touchDown(at);
    driver.wait(0.7);
    driver.touchUp(at);
    driver.settle();
}

std::vector<std::string> shown() {
    std::vector<std::string> titles;
    for (EditAction action : EditMenu::shared().actions())
        titles.push_back(EditMenu::title(action));
    return titles;
}

} // namespace

TEST(EditMenu, ALongPressOffersWhatTheFieldCanDoAndRunsTheTappedCommand) {
    Driver driver;
    // Text left by another test would add Paste to the titles expected below.
    Pasteboard::general().clear();
    auto& window = driver.mainWindow();
    auto from = std::make_shared<TextField>(Rect{20, 200, 280, 31});
    auto to = std::make_shared<TextField>(Rect{20, 300, 280, 31});
    auto secret = std::make_shared<TextField>(Rect{20, 400, 280, 31});
    from->setText("hello world");
    secret->setText("s3cret");
    secret->setSecureTextEntry(true);
    for (auto& field : {from, to, secret})
        window.addSubview(field);

    longPress(driver, driver.screenCenter(*from));
    EXPECT_TRUE(from->isFirstResponder());
    ASSERT_TRUE(EditMenu::shared().isVisible());
    EXPECT_EQ(shown(), (std::vector<std::string>{"Select", "Select All"}))
        << "nothing selected, nothing to paste";
    EXPECT_LT(EditMenu::shared().barView()->frame().maxY(), from->frame().minY()) << "the menu stands above";
    ASSERT_TRUE(driver.tap("Select All"));
    EXPECT_FALSE(EditMenu::shared().isVisible());
    EXPECT_EQ(from->selectedRange(), (TextRange{0, 11}));

    longPress(driver, driver.screenCenter(*from));
    // With all 11 characters selected there is nothing more to select, and the pasteboard is still
    // empty, so neither the select commands nor Paste appear.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Cut", "Copy", "Delete"}));
    ASSERT_TRUE(driver.tap("Copy"));
    EXPECT_EQ(Pasteboard::general().string(), "hello world");

    // Paste into the other field.
    longPress(driver, driver.screenCenter(*to));
    EXPECT_TRUE(to->isFirstResponder());
    EXPECT_FALSE(from->isFirstResponder());
    // The field is empty, so there is nothing to select, cut or delete; Paste appears because of
    // the copy just made.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Paste"}));
    ASSERT_TRUE(driver.tap("Paste"));
    EXPECT_EQ(to->text(), "hello world");

    // A tap on a field closes the menu without a command.
    longPress(driver, driver.screenCenter(*to));
    ASSERT_TRUE(EditMenu::shared().isVisible());
    driver.tap(driver.screenCenter(*to));
    EXPECT_FALSE(EditMenu::shared().isVisible());
    EXPECT_EQ(to->text(), "hello world");

    // A secret is never offered for copying.
    longPress(driver, driver.screenCenter(*secret));
    ASSERT_TRUE(driver.tap("Select All"));
    longPress(driver, driver.screenCenter(*secret));
    // Cut is withheld as well as Copy, since it too would put the secret on the pasteboard. Paste
    // is there because the pasteboard still holds the earlier text.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Paste", "Delete"}));
    // The menu is shared and would otherwise stay visible into the next test.
    EditMenu::shared().hide();
}

TEST(EditMenu, ALongPressInATextViewSelectsTheWordAndOffersToCutIt) {
    Driver driver;
    Pasteboard::general().clear();
    auto view = std::make_shared<TextView>(Rect{0, 100, 320, 200});
    view->setFont(gfx::Font::system(17));
    view->setText("Meet at the booth");
    driver.mainWindow().addSubview(view);
    driver.settle();
    ASSERT_TRUE(view->becomeFirstResponder());
    // "booth" covers offsets 12 to 16, so carets 13 and 17 stand after its first and last letters,
    // and the centre of their union falls inside the word.
    Rect booth = view->caretRect(13).unite(view->caretRect(17));
    longPress(driver, view->convertPointTo(booth.center(), nullptr));
    EXPECT_EQ(view->selectedRange(), (TextRange{12, 5}));
    ASSERT_TRUE(EditMenu::shared().isVisible());
    ASSERT_TRUE(driver.tap("Cut"));
    // Only the word goes; the space before it, at offset 11, stays.
    EXPECT_EQ(view->text(), "Meet at the ");
    EXPECT_EQ(Pasteboard::general().string(), "booth");
    EXPECT_FALSE(EditMenu::shared().isVisible());
}

TEST(EditMenu, WatchersHearItGoAfterTheTappedCommandRan) {
    Driver driver;
    auto& window = driver.mainWindow();
    auto field = std::make_shared<TextField>(Rect{20, 200, 280, 31});
    field->setText("hello world");
    window.addSubview(field);
    std::vector<std::string> heard;
    std::size_t watcher = EditMenu::shared().addHideObserver([&] {
        // The selection is read at the moment of hiding: 11, the length of "hello world", can only
        // be seen if Select All has already run.
        heard.push_back("hidden, selection " + std::to_string(field->selectedRange().length));
    });

    EditMenu::shared().hide();
    EXPECT_TRUE(heard.empty()) << "nothing shown, nothing hidden";
    longPress(driver, driver.screenCenter(*field));
    ASSERT_TRUE(driver.tap("Select All"));
    EXPECT_EQ(heard, (std::vector<std::string>{"hidden, selection 11"})) << "after the command";

    longPress(driver, driver.screenCenter(*field));
    ASSERT_TRUE(EditMenu::shared().isVisible());
    // The observer captures locals by reference, so it must be gone before the test ends, as the
    // shared menu lives on.
    EditMenu::shared().removeHideObserver(watcher);
    EditMenu::shared().hide();
    EXPECT_EQ(heard.size(), 1u) << "a removed watcher hears nothing";
}
