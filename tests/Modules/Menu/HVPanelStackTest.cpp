#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTabsController.h"
#include "Modules/Menu/HVMenuGridViewControllerIPad.h"
#include "Modules/Menu/HVPanelsView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// A plain screen of a chosen panel width, told apart by its title.
std::shared_ptr<HVViewController> panelScreen(const std::string& title, double width = 0) {
    auto screen = std::make_shared<HVViewController>();
    screen->setTitle(title);
    screen->setPanelWidth(width);
    return screen;
}

// The root screens of the panels, by title.
std::vector<std::string> panelTitles(const HVMenuViewControllerIPad& menu) {
    std::vector<std::string> titles;
    for (const auto& panel : menu.viewControllers()) {
        auto* navigation = dynamic_cast<ui::NavigationController*>(panel.get());
        titles.push_back(navigation && !navigation->viewControllers().empty()
                             ? navigation->viewControllers().front()->title()
                             : "?");
    }
    return titles;
}

class PanelStackTest : public ScreenTest {
protected:
    PanelStackTest() : ScreenTest(ui::Device::iPad()) {}

    std::shared_ptr<HVMenuViewControllerIPad> showPadMenu(ui::Orientation orientation = ui::Orientation::LandscapeLeft) {
        driver.rotate(orientation);
        auto menu = std::dynamic_pointer_cast<HVMenuViewControllerIPad>(HVMenuViewController::viewControllerWithType(""));
        root = HVNavigationControllerIPad::make(menu);
        show(root);
        driver.wait(1);
        return menu;
    }
    // Opens the screens as panels one after the other, each from the one before (the first from the menu).
    void open(HVMenuViewControllerIPad& menu, const std::vector<std::shared_ptr<HVViewController>>& screens,
              bool animated = false) {
        HVViewController* from = &menu;
        for (const auto& screen : screens) {
            static_cast<HVNavigationController&>(*root).pushViewController(screen, animated, from);
            from = screen.get();
        }
        driver.wait(1);
    }
    std::vector<double> panelXs(const HVMenuViewControllerIPad& menu) {
        std::vector<double> xs;
        for (const auto& panel : menu.viewControllers())
            xs.push_back(panel->view()->frame().x());
        return xs;
    }

    std::shared_ptr<HVNavigationControllerIPad> root;
};

} // namespace

TEST_F(PanelStackTest, APadGetsThePadMenuAndThePushesBecomePanels) {
    auto menu = showPadMenu();
    ASSERT_TRUE(std::dynamic_pointer_cast<HVMenuGridViewControllerIPad>(menu));
    EXPECT_EQ(root->menuViewControllerIPad().get(), static_cast<HVPanelStack*>(menu.get()));
    auto a = panelScreen("A"), b = panelScreen("B"), c = panelScreen("C");
    open(*menu, {a, b});
    // Each screen holds the controller of its own panel, which knows the menu.
    auto panelOfA = std::dynamic_pointer_cast<HVPanelNavigationController>(a->navController());
    ASSERT_TRUE(panelOfA);
    EXPECT_EQ(panelOfA->menuViewControllerIPad().get(), static_cast<HVPanelStack*>(menu.get()));
    EXPECT_EQ(a->menuViewController(), menu);
    EXPECT_TRUE(a->isVisible());
    // The root sees its own stack and the panels; its top is the last panel.
    EXPECT_EQ(root->viewControllers().size(), 3u);
    EXPECT_EQ(root->topViewController(), menu->viewControllers().back());

    // No from-screen: a panel after the last, none closes.
    root->pushViewController(c, false);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A", "B", "C"}));
    // From the menu: every panel closes first.
    static_cast<HVNavigationController&>(*root).pushViewController(panelScreen("D"), false, menu.get());
    driver.wait(1);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"D"}));
    EXPECT_FALSE(a->isVisible());
    // From a screen in no panel: none closes.
    auto stranger = panelScreen("stranger");
    static_cast<HVNavigationController&>(*root).pushViewController(panelScreen("E"), false, stranger.get());
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"D", "E"}));
}

TEST_F(PanelStackTest, APushFromAPageOfATabsScreenCountsFromTheTabsScreen) {
    auto menu = showPadMenu();
    auto page = panelScreen("page"), other = panelScreen("other");
    auto tabs = std::make_shared<HVTabsController>();
    tabs->setTitle("tabs");
    tabs->setViewControllers({page, other});
    open(*menu, {panelScreen("A"), tabs});
    open(*menu, {});
    root->pushViewController(panelScreen("after"), false);
    ASSERT_EQ(page->tabsController(), tabs);
    // The page pushes through the navigation contract from itself.
    page->pushScreen(panelScreen("X"), page.get(), false);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A", "tabs", "X"}));
}

TEST_F(PanelStackTest, PopsCloseTheLastPanelThenTheRootsOwnStack) {
    auto menu = showPadMenu();
    open(*menu, {panelScreen("A"), panelScreen("B")});
    auto last = menu->viewControllers().back();
    EXPECT_EQ(root->popViewController(false), last);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A"}));
    root->popToRootViewController(true);
    driver.wait(1);
    EXPECT_TRUE(menu->viewControllers().empty());
    // With no panel, the root's own stack: the menu pushed on another screen is popped and forgotten.
    auto list = panelScreen("list");
    auto padMenu = std::dynamic_pointer_cast<HVMenuViewControllerIPad>(HVMenuViewController::viewControllerWithType(""));
    root = HVNavigationControllerIPad::make(list);
    show(root);
    root->pushViewController(padMenu, false);
    driver.wait(1);
    EXPECT_EQ(root->menuViewControllerIPad().get(), static_cast<HVPanelStack*>(padMenu.get()));
    root->pushViewController(panelScreen("A"), false);
    root->pushViewController(panelScreen("B"), false);
    driver.wait(1);
    // Back to the root: the panels close without animation, then the stack pops.
    auto popped = root->popToRootViewController(false);
    driver.wait(1);
    EXPECT_TRUE(padMenu->viewControllers().empty());
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ui::ViewController>>{padMenu}));
    EXPECT_EQ(root->menuViewControllerIPad(), nullptr);
}

TEST_F(PanelStackTest, AnotherPadMenuPushedThroughTheRootBecomesTheKnownMenu) {
    auto menu = showPadMenu();
    auto second = std::dynamic_pointer_cast<HVMenuViewControllerIPad>(HVMenuViewController::viewControllerWithType(""));
    root->pushViewController(second, false);
    driver.wait(1);
    EXPECT_EQ(root->ui::NavigationController::viewControllers().back(), second);
    EXPECT_EQ(root->menuViewControllerIPad().get(), static_cast<HVPanelStack*>(second.get()));
    EXPECT_TRUE(menu->viewControllers().empty());
    // Popping it makes the menu below the known menu again.
    root->popViewController(false);
    driver.wait(1);
    EXPECT_EQ(root->menuViewControllerIPad().get(), static_cast<HVPanelStack*>(menu.get()));
}

TEST_F(PanelStackTest, TheParentScanOnEachController) {
    auto menu = showPadMenu();
    auto isTabs = [](const ui::ViewController& screen) { return dynamic_cast<const HVTabsController*>(&screen) != nullptr; };
    auto phone = HVNavigationControllerIPhone::make(panelScreen("root"));
    EXPECT_FALSE(phone->popToParentOfFirstViewControllerWithClass(isTabs, false));
    EXPECT_FALSE(root->popToParentOfFirstViewControllerWithClass(isTabs, false));
    auto tabs = std::make_shared<HVTabsController>();
    tabs->setTitle("tabs");
    open(*menu, {panelScreen("A"), tabs, panelScreen("C"), panelScreen("D")});
    auto a = std::dynamic_pointer_cast<HVPanelNavigationController>(menu->viewControllers()[0]);
    EXPECT_FALSE(a->popToParentOfFirstViewControllerWithClass(isTabs, false));
    // The panel whose root is of the class stays; the panels right of it close.
    auto panel = std::dynamic_pointer_cast<HVPanelNavigationController>(tabs->navController());
    auto popped = panel->popToParentOfFirstViewControllerWithClass(isTabs, false);
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->size(), 2u);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A", "tabs"}));
}

TEST_F(PanelStackTest, PanelWidthsComeFromTheScreensAndFractionsFollowTheArea) {
    auto menu = showPadMenu();
    double W = menu->panelsView()->bounds().width();
    ASSERT_EQ(W, 1024);
    struct Case {
        double panelWidth, expected;
    };
    for (Case c : {Case{0, 320}, Case{0.5, 512}, Case{1.0, 1024}, Case{400, 400}}) {
        open(*menu, {panelScreen("P", c.panelWidth)});
        EXPECT_EQ(menu->topViewController()->view()->frame().width(), c.expected) << c.panelWidth;
    }
    open(*menu, {panelScreen("half", 0.5)});
    driver.rotate(ui::Orientation::Portrait);
    driver.wait(1);
    EXPECT_EQ(menu->panelsView()->bounds().width(), 768);
    EXPECT_EQ(menu->topViewController()->view()->frame().width(), 384);
}

TEST_F(PanelStackTest, PanelsWiderThanTheAreaSlideUnderTheNewest) {
    auto menu = showPadMenu();
    open(*menu, {panelScreen("A"), panelScreen("B")});
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 320}));
    open(*menu, {panelScreen("A", 400), panelScreen("B", 400), panelScreen("C", 400)});
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 224, 624}));
}

TEST_F(PanelStackTest, APushSlidesInFromUnderThePreviousPanelWithAnOvershoot) {
    auto menu = showPadMenu();
    open(*menu, {panelScreen("A")});
    auto b = panelScreen("B");
    static_cast<HVNavigationController&>(*root).pushViewController(b, true, menu->viewControllers()[0].get());
    driver.settle();
    auto view = menu->topViewController()->view();
    // Behind A at first, at the bottom of the panels.
    EXPECT_NEAR(view->presentationFrame().x(), 0, 1);
    EXPECT_EQ(menu->panelsView()->subviews().front(), view);
    driver.wait(0.3);
    EXPECT_NEAR(view->presentationFrame().x(), 340, 1);
    driver.wait(0.1);
    EXPECT_NEAR(view->presentationFrame().x(), 320, 1);
    EXPECT_EQ(menu->panelsView()->subviews().back(), view);
    EXPECT_EQ(view->tag(), 0);
    EXPECT_TRUE(b->isVisible());

    // A pop slides the last panel out to the left, under the others.
    root->popViewController(true);
    driver.wait(0.15);
    EXPECT_LT(view->presentationFrame().x(), 320);
    EXPECT_EQ(view->tag(), HVPanelsView::animPopTag);
    driver.wait(0.2);
    EXPECT_EQ(view->superview(), nullptr);
    // Closing by the right edge slides out to the right and fades.
    open(*menu, {panelScreen("C")});
    auto c = menu->topViewController()->view();
    menu->popViewControllerWithAnimation();
    driver.wait(0.33);
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(c->frame().x(), 1024);
    EXPECT_EQ(c->alpha(), 0);
}

TEST_F(PanelStackTest, ADragMovesClampsClosesAndReleases) {
    auto menu = showPadMenu();
    open(*menu, {panelScreen("A", 400), panelScreen("B", 400), panelScreen("C", 400)});
    auto panels = menu->panelsView();
    // The drag as the panels view's recogniser reports it.
    panels->adjustLayoutWithTranslation(50);
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 274, 674}));
    panels->adjustLayoutWithTranslation(-300);
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 0, 324}));
    panels->resetLayoutAnimated(false);

    // Through the driver: a real drag, then the release slides everything back.
    gfx::Point start{700, 300};
    driver.touchDown(start);
    for (int i = 1; i <= 5; ++i) {
        driver.touchMove({start.x + 10.0 * i, start.y});
        driver.wait(0.02);
    }
    double moved = menu->viewControllers()[2]->view()->frame().x();
    EXPECT_GT(moved, 624);
    driver.touchUp({start.x + 50, start.y});
    driver.wait(0.5);
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 224, 624}));

    // Dragged until the newest is nearly off the right edge: the last panel closes.
    gfx::Point left{500, 300};
    driver.touchDown(left);
    for (int i = 1; i <= 10; ++i) {
        driver.touchMove({left.x + 45.0 * i, left.y});
        driver.wait(0.02);
    }
    driver.touchUp({left.x + 450, left.y});
    driver.wait(1);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(panelXs(*menu), (std::vector<double>{0, 400}));
}

TEST_F(PanelStackTest, PoppingToAPanelsRootAndTheOrientationsOfThePanels) {
    auto menu = showPadMenu();
    auto a = panelScreen("A"), b = panelScreen("B");
    open(*menu, {a, b, panelScreen("C")});
    auto stranger = panelScreen("stranger");
    EXPECT_TRUE(menu->popToViewController(stranger.get(), false).empty());
    auto closed = root->popToViewController(a.get(), false);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(panelTitles(*menu), (std::vector<std::string>{"A"}));

    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskAll));
    class PortraitScreen : public HVViewController {
    public:
        unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
    };
    open(*menu, {});
    root->pushViewController(std::make_shared<PortraitScreen>(), false);
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskPortrait));
}

TEST_F(PanelStackTest, EachPanelShowsItsOwnSliceOfTheBackgroundPictureOfTheArea) {
    auto menu = showPadMenu();
    auto a = panelScreen("A"), b = panelScreen("B", 0.5);
    open(*menu, {a, b});
    auto area = menu->panelsView();
    // The unit rectangle of the area that the screen's root view covers.
    auto sliceOf = [&](HVViewController& screen) {
        auto view = screen.view();
        gfx::Rect r = view->convertRectTo(view->bounds(), area.get());
        gfx::Rect whole = area->bounds();
        return gfx::Rect{r.x() / whole.width(), r.y() / whole.height(), r.width() / whole.width(),
                         r.height() / whole.height()};
    };
    auto check = [&] {
        for (const auto& screen : {a, b}) {
            SCOPED_TRACE(screen->title());
            auto background = screen->mainView()->bgImageView();
            ASSERT_TRUE(background);
            EXPECT_EQ(background->contentMode(), ui::ContentMode::TopLeft);
            EXPECT_EQ(background->layer().contentsRect(), sliceOf(*screen));
        }
    };
    check();
    EXPECT_GT(b->mainView()->bgImageView()->layer().contentsRect().x(), 0.3);
    // A rotation resizes the panels: each shows the slice of the new area.
    driver.rotate(ui::Orientation::Portrait);
    driver.wait(1);
    check();

    // Outside the panels a screen shows the whole picture.
    auto alone = panelScreen("alone");
    show(HVNavigationControllerIPhone::make(alone));
    EXPECT_EQ(alone->mainView()->bgImageView()->layer().contentsRect(), (gfx::Rect{0, 0, 1, 1}));
}
