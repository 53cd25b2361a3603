/*
 * Drives a navigation controller in a test window and checks the order in which its screens load,
 * appear and disappear, along with what the bar and the view tree show. The recorder screens of a
 * test append to one shared log, which take() empties between steps, so an expectation covers just
 * the callbacks since the previous take. Animated steps are checked in two halves where the order
 * matters: first the "will" callbacks that come at once, then, after the driver has waited, the
 * "did" callbacks that close the transition. The last two tests turn to the order of bar items and
 * the tint of their pictures.
 */
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A screen that writes down its life cycle.
class NavigationRecorder : public ViewController {
public:
    // The log is held by reference, so it must stay alive for as long as callbacks can reach this
    // screen. The title is set from name_ because the parameter has already been moved from by
    // then.
    NavigationRecorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override {
        log_.push_back(name_ + ".load");
        // The text of this label is the mark that driver.find looks for, so finding "A content"
        // means that the view of screen A is in the tree.
        auto label = std::make_shared<Label>(Rect{20, 200, 280, 30});
        label->setText(name_ + " content");
        view()->addSubview(label);
    }
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Returns the entries so far and leaves the log empty in one step. Called without using the
// result, it simply throws away the callbacks of the set-up.
std::vector<std::string> take(std::vector<std::string>& log) {
    return std::exchange(log, {});
}

} // namespace

TEST(NavigationTest, PushAndPopRunTheLifeCycleInOrderAndShowTheBarItems) {
    Driver driver;
    std::vector<std::string> log;
    auto first = std::make_shared<NavigationRecorder>("Exhibitors", log);
    auto nav = std::make_shared<NavigationController>(first);
    std::vector<std::string> shown;
    nav->willShowViewController = [&](NavigationController&, ViewController& screen, bool) {
        shown.push_back(screen.title());
    };
    ViewController::setRootViewController(driver.mainWindow(), nav);
    driver.settle();
    EXPECT_EQ(take(log),
              (std::vector<std::string>{"Exhibitors.load", "Exhibitors.willAppear", "Exhibitors.didAppear"}));
    EXPECT_EQ(nav->navigationBar().titleLabel().text(), "Exhibitors");

    auto second = std::make_shared<NavigationRecorder>("Details", log);
    int saves = 0;
    second->navigationItem().setRightBarButtonItem(
        BarButtonItem::make("Save", BarButtonItemStyle::Done, [&](BarButtonItem&) { ++saves; }));
    nav->pushViewController(second, true);
    // The new screen loads its view before anyone is told of the change. No "did" entry may be
    // here yet, since the animation has only started.
    EXPECT_EQ(take(log),
              (std::vector<std::string>{"Details.load", "Exhibitors.willDisappear", "Details.willAppear"}));
    EXPECT_TRUE(nav->isTransitioning());
    driver.wait(0.5);
    EXPECT_EQ(take(log), (std::vector<std::string>{"Exhibitors.didDisappear", "Details.didAppear"}));
    // The hook was set before the root screen was shown, yet only the push is listed: the first
    // screen is not announced through it.
    EXPECT_EQ(shown, (std::vector<std::string>{"Details"}));
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->navigationController(), nav.get());
    EXPECT_EQ(nav->navigationBar().titleLabel().text(), "Details");
    ASSERT_TRUE(nav->navigationBar().backButton());
    // The back button takes its text from the screen below the top, not from the one being shown.
    EXPECT_EQ(nav->navigationBar().backButton()->currentTitle(), "‹ Exhibitors");
    EXPECT_TRUE(driver.find("Details content"));
    EXPECT_FALSE(driver.find("Exhibitors content")) << "the screen below leaves the tree";

    EXPECT_TRUE(driver.tap("Save"));
    EXPECT_EQ(saves, 1);

    // The back button pops.
    ASSERT_TRUE(driver.tap("Exhibitors"));
    EXPECT_EQ(take(log), (std::vector<std::string>{"Details.willDisappear", "Exhibitors.willAppear"}));
    driver.wait(0.5);
    EXPECT_EQ(take(log), (std::vector<std::string>{"Details.didDisappear", "Exhibitors.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The test still holds the popped screen, so it lives on, and the controller has to clear the
    // parent link itself.
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_FALSE(nav->navigationBar().backButton());
}

TEST(NavigationTest, PopToRootAndSetViewControllersKeepOnlyTheTopAppearing) {
    Driver driver;
    std::vector<std::string> log;
    auto a = std::make_shared<NavigationRecorder>("A", log), b = std::make_shared<NavigationRecorder>("B", log),
         c = std::make_shared<NavigationRecorder>("C", log);
    auto nav = std::make_shared<NavigationController>(a);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    // Without animation each push is over when the call returns, so the stack is A, B, C before
    // the pop. The set-up entries are then dropped from the log.
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take(log);
    auto popped = nav->popToRootViewController(false);
    // The popped screens come back in stack order, lowest first. B gets no callbacks below,
    // because it was covered by C and so was not on show when it was removed.
    EXPECT_EQ(popped, (std::vector<ViewControllerPtr>{b, c}));
    EXPECT_EQ(take(log),
              (std::vector<std::string>{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));

    // Pushes made while a transition runs wait for it.
    nav->pushViewController(b, true);
    // This call comes while B is still sliding in. It must neither be lost nor cut B's transition
    // short: the stack grows from A to A, B and then to A, B, C within the one second of waiting.
    nav->pushViewController(c, true);
    driver.wait(1.0);
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewControllerPtr>{a, b, c}));
    take(log);
    // Taking B out from under C changes nothing on show, so no screen may hear of it. The back
    // button must still follow, as the screen below the top is now A.
    nav->setViewControllers({a, c}, false);
    EXPECT_TRUE(log.empty()) << "the top stays";
    EXPECT_EQ(nav->navigationBar().backButton()->currentTitle(), "‹ A");
}

TEST(NavigationTest, ModalPresentationCallsItsCompletionsOnceShownAndGone) {
    Driver driver;
    std::vector<std::string> log;
    auto root = std::make_shared<NavigationRecorder>("Root", log);
    auto nav = std::make_shared<NavigationController>(root);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    // Drops the root's own load and appearance entries, so that the next list starts with
    // Login.load.
    take(log);

    auto modal = std::make_shared<NavigationRecorder>("Login", log);
    bool presented = false, dismissed = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_FALSE(presented);
    driver.wait(0.5);
    EXPECT_TRUE(presented);
    // Read only after the wait, this list holds both halves of the transition. Root is told that
    // it goes although it sits inside the navigation controller and the modal covers the whole of
    // that.
    EXPECT_EQ(take(log), (std::vector<std::string>{"Login.load", "Root.willDisappear", "Login.willAppear",
                                                   "Root.didDisappear", "Login.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(driver.find("Login content"));
    EXPECT_FALSE(driver.find("Root content"));

    // A second presentation while one is up is refused.
    root->presentViewController(std::make_shared<NavigationRecorder>("Other", log), false);
    EXPECT_EQ(root->presentedViewController(), modal);

    modal->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    modal->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    driver.wait(0.5);
    EXPECT_TRUE(dismissed);
    // On a dismissal the returning screen hears first, whereas in a pop the leaving one does. Code
    // that relies on the order has to allow for both.
    EXPECT_EQ(take(log), (std::vector<std::string>{"Root.willAppear", "Login.willDisappear",
                                                   "Login.didDisappear", "Root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(driver.find("Login content"));
    EXPECT_TRUE(driver.find("Root content"));
}

TEST(NavigationTest, EdgePanPopsAndDelayedPerformsAreCancelled) {
    Driver driver;
    std::vector<std::string> log;
    auto a = std::make_shared<NavigationRecorder>("A", log), b = std::make_shared<NavigationRecorder>("B", log);
    auto nav = std::make_shared<NavigationController>(a);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    nav->pushViewController(b, false);
    driver.settle();
    take(log);

    // The pop follows the finger: both screens show, half-way.
    driver.touchDown({4, 300});
    for (int i = 1; i <= 8; ++i) {
        driver.wait(0.05);
        driver.touchMove({4 + 20.0 * i, 300});
    }
    EXPECT_EQ(take(log), (std::vector<std::string>{"B.willDisappear", "A.willAppear"}));
    EXPECT_TRUE(driver.find("A content"));
    EXPECT_TRUE(driver.find("B content"));
    EXPECT_NEAR(b->view()->frame().x(), 160, 12);
    // The screen below does not wait at its resting place: it starts to the left of it and slides
    // right as the top one uncovers it.
    EXPECT_LT(a->view()->frame().x(), 0);
    // Dragged back and let go slowly: the pop is called off.
    for (int i = 1; i <= 8; ++i) {
        driver.wait(0.05);
        // The way back ends at 164 - 18 * 8 = 20, still right of the starting point. The pause
        // after the loop lets the finger rest, so the release carries no speed that could finish
        // the pop.
        driver.touchMove({164 - 18.0 * i, 300});
    }
    driver.wait(0.2);
    driver.touchUp({20, 300});
    driver.wait(0.5);
    EXPECT_EQ(nav->topViewController(), b);
    // Calling the pop off has to undo the "will" callbacks already sent: A, told that it would
    // appear, now hears that it goes, and B hears that it returns. Both then get their matching
    // "did".
    EXPECT_EQ(take(log),
              (std::vector<std::string>{"A.willDisappear", "B.willAppear", "B.didAppear", "A.didDisappear"}));
    EXPECT_DOUBLE_EQ(b->view()->frame().x(), 0);
    EXPECT_FALSE(driver.find("A content"));
    EXPECT_FALSE(nav->isTransitioning());

    // Far enough: the pop finishes.
    driver.swipe({4, 300}, {250, 300}, 0.2, 10);
    driver.wait(0.5);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(take(log),
              (std::vector<std::string>{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->navigationBar().titleLabel().text(), "A");
    EXPECT_FALSE(driver.find("B content"));

    int fired = 0;
    a->performAfterDelay(1.0, [&] { ++fired; });
    a->performAfterDelay(2.0, [&] { ++fired; });
    // At 1.5 seconds the first block has run and the second is still waiting. The cancel drops it,
    // and the next wait runs to 2.5 seconds, past the 2.0 at which it was due.
    driver.wait(1.5);
    EXPECT_EQ(fired, 1);
    a->cancelPreviousPerformRequests();
    driver.wait(1.0);
    EXPECT_EQ(fired, 1);
}

TEST(NavigationTest, AnAddedRightItemComesAfterThoseAlreadyThere) {
    NavigationItem item;
    int changes = 0;
    item.changed = [&] { ++changes; };
    auto add = BarButtonItem::make(BarButtonSystemItem::Add);
    auto menu = BarButtonItem::make("Menu", BarButtonItemStyle::Plain);
    item.addRightBarButtonItem(add);
    EXPECT_EQ(item.rightBarButtonItems(), (std::vector<BarButtonItemPtr>{add}));
    item.addRightBarButtonItem(menu);
    EXPECT_EQ(item.rightBarButtonItems(), (std::vector<BarButtonItemPtr>{add, menu}));
    // The single-item getter gives the first of the list, so adding more items does not change its
    // answer.
    EXPECT_EQ(item.rightBarButtonItem(), add);
    // A null item is ignored: the list stays at two and the change hook does not run, which is why
    // the count below is 2 and not 3.
    item.addRightBarButtonItem(nullptr);
    EXPECT_EQ(item.rightBarButtonItems().size(), 2u);
    EXPECT_EQ(changes, 2);
}

// A bar's pictures are shapes in one colour: drawn in the tint of the bar's text, a white icon shows on a
// white toolbar, and a tint set after the items were made (a screen's colours come as it appears) reaches
// them.
TEST(NavigationTest, ABarPaintsItsItemPicturesInItsTint) {
    Driver driver;
    std::vector<std::string> log;
    auto screen = std::make_shared<NavigationRecorder>("News", log);
    auto nav = std::make_shared<NavigationController>(screen);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    nav->setToolbarHidden(false);
    const Color blue = Color::rgb(0, 0, 1), red = Color::rgb(1, 0, 0), green = Color::rgb(0, 1, 0);
    nav->toolbar().setBarTintColor(Color::white());
    nav->toolbar().setTintColor(blue);
    auto white = gfx::Image::filled(10, 10, Color::white());
    auto plain = BarButtonItem::make(white, BarButtonItemStyle::Plain);
    auto own = BarButtonItem::make(white, BarButtonItemStyle::Plain);
    // A tint set on the item itself wins over the bar's, both now and after the bar's tint
    // changes.
    own->setTintColor(green);
    screen->setToolbarItems({plain, own, BarButtonItem::make("2", BarButtonItemStyle::Plain)});
    driver.settle();

    // The views are fetched once and used again after the second layout, so the new tint has to
    // reach the buttons that already exist.
    auto views = nav->toolbar().itemViews();
    ASSERT_EQ(views.size(), 3u);
    auto pictureOf = [&](std::size_t i) {
        return std::dynamic_pointer_cast<Button>(views[i])->currentImage();
    };
    EXPECT_EQ(pictureOf(0)->pixel(5, 5), blue);
    EXPECT_EQ(pictureOf(1)->pixel(5, 5), green);
    EXPECT_EQ(std::dynamic_pointer_cast<Button>(views[2])->titleColorForState(ControlStateNormal), blue);
    EXPECT_EQ(white->pixel(5, 5), Color::white()); // the item keeps its own picture

    nav->toolbar().setTintColor(red);
    nav->toolbar().setNeedsLayout();
    driver.settle();
    EXPECT_EQ(pictureOf(0)->pixel(5, 5), red);
    EXPECT_EQ(pictureOf(1)->pixel(5, 5), green);
    EXPECT_EQ(std::dynamic_pointer_cast<Button>(views[2])->titleColorForState(ControlStateNormal), red);
}
