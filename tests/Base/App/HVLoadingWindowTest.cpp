/*
 * Takes one loading window through its life: shown, given text and progress, laid out with and
 * without buttons, tapped, then hidden. The steps share that window, so each starts from the state
 * the previous one left. The waits let animations and layout settle before frames, alpha and
 * visibility are read.
 */
#include "Base/App/HVLoadingWindow.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Label.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the two callbacks separately, so a tap wired to the wrong one shows up in the final
// counts.
struct Recorder : HVLoadingWindowDelegate {
    int cancels = 0, skips = 0;
    void loadingWindowCanceled(HVLoadingWindowInterface&) override { ++cancels; }
    void loadingWindowSkipped(HVLoadingWindowInterface&) override { ++skips; }
};

} // namespace

TEST(HVLoadingWindow, ProgressButtonsAndPanelLayout) {
    ui::Driver driver;
    auto window = HVLoadingWindow::create(ui::Screen::main().bounds());
    window->showAnimated(true);
    window->setText("Loading the event");
    driver.wait(0.3);
    auto panel = window->loadingView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(driver.find("Loading the event"));
    EXPECT_DOUBLE_EQ(window->view()->alpha(), 1);

    // 0 and 1 show the bar; -1 and 1.5 hide it.
    for (auto [value, shown] :
         std::vector<std::pair<double, bool>>{{0, true}, {1, true}, {-1, false}, {1.5, false}}) {
        window->setProgress(value);
        EXPECT_EQ(!panel->progressView()->isHidden(), shown) << value;
    }

    // The button row comes and goes with the buttons; the panel stays centred.
    window->layoutTree();
    // Both heights are read after a full layout, so their difference is the button row alone: one
    // button's height plus 8.
    double without = panel->frame().height();
    window->setCancellable(true);
    window->setSkippable(true);
    window->layoutTree();
    double with = panel->frame().height();
    EXPECT_NEAR(with - without, panel->cancelButton()->frame().height() + 8, 0.5);
    EXPECT_NEAR(panel->frame().midY(), window->bounds().height() / 2, 1);
    // A 300-point panel puts the buttons 8 points either side of its middle.
    panel->setFrame({panel->frame().x(), panel->frame().y(), 300, with});
    panel->layoutIfNeeded();
    panel->layoutSubviews();
    // Half of 300 is 150, so the left button ends at 150 - 8 = 142 and the right one starts at 150
    // + 8 = 158.
    EXPECT_DOUBLE_EQ(panel->cancelButton()->frame().maxX(), 142);
    EXPECT_DOUBLE_EQ(panel->skipButton()->frame().x(), 158);
    window->setCancellable(false);
    panel->layoutSubviews();
    // A lone button is centred and its origin rounded down to a whole point: a width of 101 gives
    // floor(99.5) = 99.
    EXPECT_DOUBLE_EQ(panel->skipButton()->frame().x(),
                     std::floor(150 - panel->skipButton()->frame().width() / 2));

    // Taps reach the delegate; without one they do nothing.
    window->setCancellable(true);
    driver.wait(0.1);
    EXPECT_TRUE(driver.tap(fnd::localizedString("global_cancel")));
    auto recorder = std::make_shared<Recorder>();
    window->setDelegate(recorder);
    EXPECT_TRUE(driver.tap(fnd::localizedString("global_cancel")));
    EXPECT_TRUE(driver.tap(fnd::localizedString("global_load_res_later")));
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(recorder->skips, 1);

    window->hideAnimated(true);
    // Hiding is animated, so the window still counts as visible until the animation has run.
    EXPECT_FALSE(window->isHidden());
    driver.wait(0.3);
    EXPECT_TRUE(window->isHidden());
}
