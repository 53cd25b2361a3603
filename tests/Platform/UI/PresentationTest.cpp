/*
 * Checks what is put over a screen: modal screens in each transition style, popovers, action
 * sheets and progress overlays, and at the end the shrinking of button titles. The tests start a
 * change, let the driver run part or all of it, and then look at the view tree, at layer values in
 * mid-flight and at counters raised by completion blocks or delegates. Waiting for half of
 * TransitionDuration is how a test catches an animation while it runs, so those checks depend on
 * the duration constant being the one the controller uses.
 */
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A plain screen whose text is its mark in the view tree: driver.find with that text tells whether
// the screen is showing.
class Page : public ViewController {
public:
    explicit Page(std::string text) : text_(std::move(text)) {}
    void viewDidLoad() override {
        auto label = std::make_shared<Label>(Rect{20, 100, 200, 30});
        label->setText(text_);
        view()->addSubview(label);
        view()->setBackgroundColor(Color::white());
    }

private:
    std::string text_;
};

// Refuses to let the popover go until a test sets allow, and counts the dismissals it is told
// about.
class PopoverWatcher : public PopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(PopoverController&) override { return allow; }
    void popoverControllerDidDismissPopover(PopoverController&) override { ++dismissed; }
    bool allow = false;
    int dismissed = 0;
};

} // namespace

TEST(PresentationTest, EachTransitionStyleShowsItsWayInAndOut) {
    Driver driver;
    auto root = std::make_shared<Page>("Root");
    ViewController::setRootViewController(driver.mainWindow(), root);
    driver.settle();
    const double height = driver.mainWindow().bounds().height();

    struct Case {
        ModalTransitionStyle style;
        const char* name;
    };
    for (auto c : {Case{ModalTransitionStyle::CoverVertical, "cover"},
                   Case{ModalTransitionStyle::CrossDissolve, "dissolve"},
                   Case{ModalTransitionStyle::FlipHorizontal, "flip"}}) {
        SCOPED_TRACE(c.name);
        auto modal = std::make_shared<Page>("Modal");
        modal->setModalTransitionStyle(c.style);
        int presented = 0, dismissed = 0;
        root->presentViewController(modal, true, [&] { ++presented; });
        driver.wait(ViewController::TransitionDuration / 2);
        // Reads the values as they are on screen at this moment; the checks below need the state
        // in mid-animation, not the one the view will end with.
        auto shown = modal->view()->presentation();
        switch (c.style) {
        case ModalTransitionStyle::CoverVertical:
            // The limits take the position as the view's centre. At rest it is at height / 2, and
            // a full screen lower, at height * 1.5, before the start: for a height of 480, that is
            // 240 and 720. Half-way it must lie strictly between.
            EXPECT_GT(shown.position.y, height / 2 + 1) << "still rising";
            EXPECT_LT(shown.position.y, height * 1.5);
            break;
        case ModalTransitionStyle::CrossDissolve:
            // The wide limits only rule out both ends of the fade, so the check does not depend on
            // the exact pace of the animation.
            EXPECT_GT(shown.opacity, 0.05);
            EXPECT_LT(shown.opacity, 0.95);
            break;
        case ModalTransitionStyle::FlipHorizontal:
            // The flip animates the window's layer rather than the modal's view, so it is looked
            // for there. Once the wait is over, that layer must be free of animations in all three
            // styles.
            EXPECT_TRUE(driver.mainWindow().layer().hasAnimations()) << "the window turns over";
            break;
        }
        EXPECT_EQ(presented, 0);
        driver.wait(1);
        EXPECT_EQ(presented, 1);
        EXPECT_FALSE(driver.mainWindow().layer().hasAnimations());
        EXPECT_TRUE(driver.find("Modal"));
        EXPECT_FALSE(driver.find("Root"));

        modal->dismissViewController(true, [&] { ++dismissed; });
        driver.wait(ViewController::TransitionDuration / 2);
        if (c.style == ModalTransitionStyle::FlipHorizontal) {
            EXPECT_TRUE(driver.mainWindow().layer().hasAnimations()) << "the window turns back";
        }
        EXPECT_EQ(dismissed, 0);
        driver.wait(1);
        EXPECT_EQ(dismissed, 1);
        EXPECT_TRUE(driver.find("Root"));
        EXPECT_FALSE(driver.find("Modal"));

        // The screen can be shown again, whole and opaque.
        root->presentViewController(modal, false);
        EXPECT_DOUBLE_EQ(modal->view()->alpha(), 1);
        EXPECT_FALSE(modal->view()->isHidden());
        EXPECT_EQ(modal->view()->frame(), driver.mainWindow().bounds());
        modal->dismissViewController(false);
    }
}

TEST(PresentationTest, AScreenClosedWhileItSlidesInLeavesWhatLiesUnderItShowing) {
    Driver driver;
    auto root = std::make_shared<Page>("Root");
    ViewController::setRootViewController(driver.mainWindow(), root);
    driver.settle();
    auto modal = std::make_shared<Page>("Modal");
    root->presentViewController(modal, true);
    // A third of the way in, the presentation is still running, so the dismissal has to take over
    // from it. The root must not stay hidden by the first transition, nor stop short of the
    // Appeared state.
    driver.wait(ViewController::TransitionDuration / 3);
    modal->dismissViewController(true);
    driver.wait(1);
    EXPECT_TRUE(driver.find("Root"));
    EXPECT_FALSE(root->view()->isHidden());
    EXPECT_FALSE(driver.find("Modal"));
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Appeared);
}

TEST(PresentationTest, PopoverPointsAtItsRectangleAndAsksBeforeGoing) {
    Driver driver(Driver::Options{Device::iPad()});
    auto root = std::make_shared<Page>("Root");
    ViewController::setRootViewController(driver.mainWindow(), root);
    driver.settle();
    auto watcher = std::make_shared<PopoverWatcher>();
    auto popover = std::make_shared<PopoverController>(std::make_shared<Page>("Filters"));
    popover->setDelegate(watcher);
    popover->setPopoverContentSize({300, 400});
    Rect bottom{500, 900, 40, 40}; // near the bottom: there is room only above
    popover->presentPopoverFromRect(bottom, *root->view(), PopoverArrowDirectionAny, false);
    driver.settle();
    EXPECT_TRUE(popover->isPopoverVisible());
    // The arrow points from the panel to the rectangle, so "down" means that the panel lies above
    // it, with its lower edge no further down than y = 900.
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionDown);
    Rect panel = popover->panelFrame();
    EXPECT_LE(panel.maxY(), bottom.minY());
    EXPECT_EQ(panel.size, (Size{300, 400}));
    EXPECT_TRUE(driver.find("Filters"));

    // A tap outside: the delegate refuses, then allows.
    driver.tap(Point{50, 50});
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(watcher->dismissed, 0);
    // The refused tap must leave the popover up and the count at 0. Only now may the same tap
    // close it, and the delegate is told once.
    watcher->allow = true;
    driver.tap(Point{50, 50});
    driver.wait(0.5);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(watcher->dismissed, 1);
    EXPECT_FALSE(driver.find("Filters"));

    // Only the allowed directions are used; by program the delegate is not told.
    popover->presentPopoverFromRect({20, 300, 40, 40}, *root->view(), PopoverArrowDirectionLeft, false);
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionLeft);
    // The rectangle spans x from 20 to 60. An arrow pointing left puts the panel on its right, so
    // the panel starts at 60 or beyond.
    EXPECT_GE(popover->panelFrame().minX(), 60);
    popover->dismissPopoverAnimated(false);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(watcher->dismissed, 1);
}

TEST(PresentationTest, ActionSheetAnswersWithTheButtonIndex) {
    Driver driver;
    auto root = std::make_shared<Page>("Root");
    ViewController::setRootViewController(driver.mainWindow(), root);
    driver.settle();
    // The buttons are numbered in the order destructive, others, cancel: Delete is 0, Mail 1,
    // Message 2 and Cancel 3. A tap on "Message" therefore answers 2.
    auto sheet = ActionSheet::make("Share", "Cancel", "Delete", std::vector<std::string>{"Mail", "Message"});
    EXPECT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // Starts at a value that is no button's index, so an answer that never came cannot pass for a
    // real one.
    int answer = -2;
    sheet->onDismiss = [&](ActionSheet&, int index) { answer = index; };
    sheet->showInView(*root->view());
    driver.wait(0.5);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(driver.tap("Message"));
    driver.wait(0.5);
    EXPECT_EQ(answer, 2);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(driver.find("Mail"));
}

TEST(PresentationTest, ProgressOverlayCoversAndBlocksUntilHidden) {
    Driver driver;
    auto& window = driver.mainWindow();
    auto button = Button::make();
    button->setFrame({20, 400, 200, 44});
    button->setTitle("Send");
    int taps = 0;
    button->addTarget(
        this, [&](Control&) { ++taps; }, ControlEventTouchUpInside);
    window.addSubview(button);
    // The overlay goes into the same window after the button and so covers it; a tap at the
    // button's centre must not get through.
    auto overlay = ProgressOverlay::show(window, "Sending…");
    driver.settle();
    EXPECT_TRUE(driver.find("Sending…"));
    driver.tap(driver.screenCenter(*button));
    EXPECT_EQ(taps, 0) << "the overlay takes the touches";
    overlay->setText("Almost");
    EXPECT_TRUE(driver.find("Almost"));
    // Showing again replaces the overlay rather than stacking a second one.
    ProgressOverlay::show(window, "Again");
    EXPECT_FALSE(driver.find("Almost"));
    // The first call finds an overlay to hide and the second finds none, which shows that showing
    // twice left just one. The button then gets its tap.
    EXPECT_TRUE(ProgressOverlay::hide(window));
    EXPECT_FALSE(ProgressOverlay::hide(window));
    driver.tap(driver.screenCenter(*button));
    EXPECT_EQ(taps, 1);
}

TEST(PresentationTest, ButtonTitleShrinksToFitDownToItsMinimumScale) {
    Driver driver;
    auto button = Button::make();
    button->setFrame({0, 0, 120, 44});
    button->setTitle("A rather long title for a small button");
    button->titleLabel().setFont(gfx::Font::system(17));
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumScaleFactor(0.5);
    driver.mainWindow().addSubview(button);
    driver.settle();
    // The title is far too long for 120 points, so the size stops at the minimum: 17 * 0.5 = 8.5.
    EXPECT_DOUBLE_EQ(button->titleLabel().fittedFont().size(), 8.5) << "floored at half size";

    button->setTitle("Download the floor plan");
    // Lays the button out at once, so that the fitted size read next belongs to the new title.
    // This one is too wide for 17 points but fits before the floor is reached, hence the open
    // range between 8.5 and 17.
    button->layoutIfNeeded();
    double fitted = button->titleLabel().fittedFont().size();
    EXPECT_LT(fitted, 17);
    EXPECT_GT(fitted, 8.5);

    // The fit starts again from the font that was set, not from the last shrunken size, so a short
    // title returns to the full 17.
    button->setTitle("Go");
    button->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->titleLabel().fittedFont().size(), 17) << "a title that fits keeps its size";
}
