/*
 * Checks the iPad menus by driving a simulated iPad and reading back what a visitor would see and
 * what would be counted. A fixture shows a menu of a given type as the base of a pad navigation
 * controller, and the tests then tap entries or push pages through that controller. Results are
 * read from the open panels, the popover, the frames of the strip and the service log. Animations
 * move forward when the driver waits, so frames and opacities are mostly read after a wait. The
 * last tests compare whole screens with stored pictures.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Menu/HVMenuGridViewControllerIPad.h"
#include "Modules/Menu/HVMenuTableViewControllerIPad.h"
#include "Modules/Menu/HVPopOverContentViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Popover.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

namespace {

// A page of a module with several pages, with its tab title and the statistic a menu sends for it.
std::shared_ptr<HVViewController> padMenuPage(const std::string& title, const std::string& code = {},
                                              const std::string& page = {}, std::uint64_t subsite = 0) {
    auto screen = std::make_shared<HVViewController>();
    screen->setTitle(title);
    // Both titles get the same text, so a test can use one name for the row that offers a page and
    // for the panel that opens it.
    screen->tabBarItem().title = title;
    // Without a code the page keeps its default statistic, and whatever is counted for it has to
    // come from the menu.
    if (!code.empty())
        screen->analytics.pageStatistic = HVPageStatistic{code, page, subsite, {}};
    return screen;
}

// Reads the title of the first screen in each panel's navigation stack, so a screen pushed further
// inside a panel does not change the result. Children that are not navigation controllers are
// skipped. A panel must hold at least one screen, because front() is taken without a check.
std::vector<std::string> padMenuPanelTitles(const HVMenuViewControllerIPad& menu) {
    std::vector<std::string> titles;
    for (const auto& panel : menu.viewControllers())
        if (auto* navigation = dynamic_cast<ui::NavigationController*>(panel.get()))
            titles.push_back(navigation->viewControllers().front()->title());
    return titles;
}

class PadMenuTest : public ScreenTest {
protected:
    PadMenuTest() : ScreenTest(ui::Device::iPad()) {
        // The strip's corner images come from the application's resources, as in the application.
        static bool searched = [] {
            // The search path belongs to the shared application and outlives the fixture. The
            // static initialiser runs once per process, so later tests do not add the same path
            // again.
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
            return true;
        }();
        (void)searched;
    }

    // Menu has to be the class that viewControllerWithType builds for the type: "grid" goes with
    // the default, "modern" with HVMenuTableViewControllerIPad. The rotation comes before the menu
    // is made, so its first layout already has the wanted orientation.
    template <typename Menu = HVMenuGridViewControllerIPad>
    std::shared_ptr<Menu> showPadMenu(const std::string& type, ui::Orientation orientation) {
        driver.rotate(orientation);
        auto menu = std::dynamic_pointer_cast<Menu>(HVMenuViewController::viewControllerWithType(type));
        root = HVNavigationControllerIPad::make(menu);
        show(root);
        driver.wait(1);
        return menu;
    }
    // The entry buttons of the strip that are on screen, by title.
    std::vector<std::shared_ptr<HVButton>> entryButtons(HVGridView& grid) {
        // Keeps the order of the grid's cells and skips those that are not buttons. The count
        // covers all pages of the strip: the paging test expects more than 11 buttons where one
        // page holds 7.
        std::vector<std::shared_ptr<HVButton>> buttons;
        for (const auto& cell : grid.gridSubviews())
            if (auto button = std::dynamic_pointer_cast<HVButton>(cell))
                buttons.push_back(button);
        return buttons;
    }

    // Null until showPadMenu has run; tests push and pop their panels through it.
    std::shared_ptr<HVNavigationControllerIPad> root;
};

} // namespace

TEST_F(PadMenuTest, ChoicesRunAtOnceOrShowAPopoverUnderTheEntry) {
    // The provider captures this vector by reference, so assigning to it between taps changes the
    // choices that the next tap gets.
    std::vector<std::shared_ptr<HVViewController>> pages;
    registry->addPages("info", [&](HVViewController&) { return pages; });
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);

    // None: nothing.
    ASSERT_TRUE(tapMenuEntry("Practical info"));
    EXPECT_TRUE(menu->viewControllers().empty());
    EXPECT_FALSE(menu->popOverController());

    // One: it opens at once as the only panel and counts.
    pages = {padMenuPage("The fair", "TINFOD", "Description", 7)};
    // Drops what earlier steps logged, so the exact lists below hold just what this tap sends.
    services->log.clear();
    ASSERT_TRUE(tapMenuEntry("Practical info"));
    EXPECT_EQ(padMenuPanelTitles(*menu), std::vector<std::string>{"The fair"});
    EXPECT_FALSE(menu->popOverController());
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TINFOD"});
    // The line is made of the page name and the subsite given to padMenuPage: "Description" and 7
    // become "page Description 7".
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Description 7"});

    // Two or more: a popover 320 points wide, as high as its rows, under the tapped entry.
    static_cast<HVNavigationController&>(*root).pushViewController(padMenuPage("A"), false, nullptr);
    // A and B stand open before the choice is made, so finding "Getting there" alone afterwards
    // proves that they were closed.
    root->pushViewController(padMenuPage("B"), false);
    driver.wait(1);
    pages = {padMenuPage("The fair", "TINFOD", "Description", 7), padMenuPage("Getting there", "TINFOA", "Acces", 7),
             padMenuPage("Partners", "TINFOP", "Partenaires", 7)};
    services->log.clear();
    ASSERT_TRUE(tapMenuEntry("Practical info"));
    auto popover = menu->popOverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // Three choices at 44 points a row make a height of 132.
    EXPECT_EQ(popover->popoverContentSize(), (gfx::Size{320, 3 * 44}));
    EXPECT_EQ(popover->popoverArrowDirection(), ui::PopoverArrowDirectionDown);
    auto button = menu->selectedButton();
    ASSERT_TRUE(button);
    // The button's bounds are converted out of the strip so that they can be compared with the
    // popover's frame. The arrow points down at the entry, so the panel lies above it and its
    // bottom edge may at most touch the entry's top.
    gfx::Rect entry = button->convertRectTo(button->bounds(), nullptr);
    EXPECT_LE(popover->panelFrame().maxY(), entry.minY());
    // Showing the choices counts nothing; a statistic is due when one of them is picked.
    EXPECT_TRUE(services->take("stat").empty());

    // A choice closes every panel, opens its page as the only one, then closes the popover.
    ASSERT_TRUE(driver.tap("Getting there"));
    driver.wait(1);
    EXPECT_EQ(padMenuPanelTitles(*menu), std::vector<std::string>{"Getting there"});
    EXPECT_FALSE(menu->popOverController());
    // The local pointer keeps the popover alive after the menu has let go of it, so its visibility
    // can still be asked.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TINFOA"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Acces 7"});
}

TEST_F(PadMenuTest, MediaAndLiveChoicesCountTheirPages) {
    // The movie list outside categories carries no statistic of its own: the pad counts it as the videos.
    registry->addPages("media", [](HVViewController&) {
        return std::vector<std::shared_ptr<HVViewController>>{padMenuPage("Pictures", "TMEDP", "Accueil", 8),
                                                              padMenuPage("Movies")};
    });
    registry->addPages("live", [](HVViewController&) {
        return std::vector<std::shared_ptr<HVViewController>>{padMenuPage("News", "TLIVEN", "News", 10),
                                                              padMenuPage("Wall", "TLIVEW")};
    });
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    std::size_t types = 0;
    // Each comparison adds 0 or 1, so this counts the kinds of media the event has. An event with
    // fewer than two fails here with a clear message, ahead of the popover check.
    for (const char* type : {"picture", "movie", "other"})
        types += menu->numberOfMediaWithType(type) > 0;
    ASSERT_GE(types, 2u) << "the demo event has pictures and movies";
    services->log.clear();
    menu->goToModuleWithName("media");
    ASSERT_TRUE(menu->popOverController());
    ASSERT_TRUE(driver.tap("Movies"));
    driver.wait(1);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TMEDV"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil 8 Videos"});

    menu->goToModuleWithName("live");
    // The rows come in the order of the live pages, which is the items' "order".
    ASSERT_TRUE(menu->popOverController());
    auto choices = std::dynamic_pointer_cast<HVPopOverContentViewController>(
        menu->popOverController()->contentViewController());
    ASSERT_TRUE(choices);
    std::vector<std::string> rows;
    for (const auto& elem : choices->popOverElems())
        rows.push_back(elem->name);
    EXPECT_EQ(rows, (std::vector<std::string>{"News", "Wall"}));
    ASSERT_TRUE(driver.tap("Wall"));
    driver.wait(1);
    // A live page takes the whole panel area; the wall sends its statistic only.
    EXPECT_EQ(padMenuPanelTitles(*menu), std::vector<std::string>{"Wall"});
    EXPECT_EQ(menu->topViewController()->view()->frame().width(), menu->panelsView()->bounds().width());
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TLIVEW"});
    // The wall was built with a code but no page name, hence a "stat" line and no "page" line.
    EXPECT_TRUE(services->take("page").empty());
}

TEST_F(PadMenuTest, TheGridStripPagesItsEntriesByOrientation) {
    auto menu = showPadMenu("grid", ui::Orientation::Portrait);
    ASSERT_TRUE(menu);
    auto grid = menu->gridView();
    std::size_t entries = entryButtons(*grid).size();
    // More than 11 entries need at least two pages in both orientations, at 7 a page in portrait
    // and 11 in landscape.
    ASSERT_GT(entries, 11u);
    EXPECT_EQ(grid->nbViewsPerPage(), 7u);
    // Integer division rounded up: 14 entries give 20 / 7 = 2 pages, 15 give 21 / 7 = 3.
    EXPECT_EQ(grid->numberOfPages(), (entries + 6) / 7);
    EXPECT_FALSE(grid->pageControl()->isHidden());
    double H = menu->mainView()->contentView()->bounds().height();
    // The strip grows by the page indicator's room; the panels end on its top edge.
    EXPECT_GT(grid->frame().height(), HVMenuGridViewControllerIPad::StripHeight);
    EXPECT_EQ(menu->panelsView()->frame().maxY(), grid->frame().minY());
    EXPECT_EQ(grid->frame().maxY(), H);

    // The same grid object is measured again after the turn, so this tests the new layout of a
    // live strip and not a freshly built one.
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    EXPECT_EQ(grid->nbViewsPerPage(), 11u);
    EXPECT_EQ(grid->numberOfPages(), (entries + 10) / 11);
    EXPECT_EQ(grid->frame().width(), 1024);
}

TEST_F(PadMenuTest, AKioskLeavesOutPersonalEntriesAndABottomBannerLiftsTheStrip) {
    // Set before the menu is shown, so the menu is built with the flag already in place.
    event->setBorneValue(true);
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    for (const auto& button : entryButtons(*menu->gridView()))
        for (const char* hidden : {"My visit", "Networking", "My agenda"})
            EXPECT_NE(button->label()->text(), hidden);

    auto main = menu->mainView();
    auto content = main->contentView();
    // Forces a layout pass now, so that the frames read below agree with the current banner
    // insets.
    content->setNeedsLayout();
    content->layoutIfNeeded();
    double bottom = main->advertisementInsets().bottom;
    // The bottom inset is taken off the content height; with an inset of 0 this would ask for a
    // strip resting on the content's bottom edge.
    EXPECT_EQ(menu->gridView()->frame().maxY(), content->bounds().height() - bottom);
    EXPECT_EQ(menu->panelsView()->frame().maxY(), menu->gridView()->frame().minY());
}

TEST_F(PadMenuTest, HomeClosesThePanelsAndSearchOpensTheTopPanelsOptions) {
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    auto first = padMenuPage("First"), second = padMenuPage("Second");
    // Just one of the two pages gets this option, so finding it tells whose options the search
    // button showed.
    second->options.addCustomOption("Only on the second", nullptr, [] {});
    root->pushViewController(first, false);
    root->pushViewController(second, false);
    driver.wait(1);
    // The search button opens the menu's panel with the options of the top panel's root screen.
    ASSERT_TRUE(driver.tap("iPadSearch"));
    driver.wait(1);
    auto panel = menu->options.optionsViewController();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->optionsDictionary(), second->options.optionsDictionary());
    EXPECT_EQ(second->currentOptionsViewController(), panel);
    EXPECT_TRUE(driver.find("Only on the second"));
    menu->options.closeOptionsPanel();
    driver.wait(1);

    ASSERT_TRUE(driver.tap("iPadHome"));
    driver.wait(1);
    EXPECT_TRUE(menu->viewControllers().empty());
}

TEST_F(PadMenuTest, ASheetOverAPanelLeavesItOpenWhenItClosesAndTheMenuShownAgainClosesThePanels) {
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    auto panel = padMenuPage("Agenda");
    root->pushViewController(panel, false);
    driver.wait(1);
    // A sheet the panel brings up (a sign-in), closed again: the visitor is still in the panel.
    auto sheet = HVModalNavigationController::make(padMenuPage("Sign in"));
    // The sheet is presented over the root navigation controller and not pushed as a panel, so
    // dismissing it must leave the list of panels as it was.
    ASSERT_TRUE(presentOverRootNavigationController(sheet, true));
    driver.wait(1);
    // Makes sure the sheet really is up; otherwise closing it would prove nothing.
    ASSERT_TRUE(sheet->presentingViewController());
    sheet->dismissViewController(true);
    driver.wait(1);
    EXPECT_EQ(padMenuPanelTitles(*menu), std::vector<std::string>{"Agenda"});

    // The menu's home still closes them.
    ASSERT_TRUE(driver.tap("iPadHome"));
    driver.wait(1);
    EXPECT_TRUE(menu->viewControllers().empty());
}

TEST_F(PadMenuTest, TheVisitBadgeOfAPanelPlaysThereAndOnTheMenu) {
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    auto screen = padMenuPage("Card");
    root->pushViewController(screen, false);
    driver.wait(1);
    auto from = std::make_shared<ui::View>(gfx::Rect{10, 10, 40, 40});
    screen->mainView()->contentView()->addSubview(from);
    screen->visitBadge.startFromViewToView(*from, nullptr, 1);
    EXPECT_TRUE(screen->visitBadge.imageView());
    // Starting the badge on the panel's screen also gave the menu's badge an image view. It is
    // kept here to be told apart from the one of the next run.
    auto echo = menu->visitBadge.imageView();
    ASSERT_TRUE(echo);
    // On the menu itself it plays once.
    menu->visitBadge.startFromViewToView(*from, nullptr, 1);
    // A new run takes the place of the echo: the badge no longer refers to the old image view, and
    // that view has left the view tree.
    EXPECT_NE(menu->visitBadge.imageView(), echo);
    EXPECT_EQ(echo->superview(), nullptr);
}

TEST_F(PadMenuTest, TheModernStripFloatsOnItsBandAndDocksUnderThePanels) {
    auto module = menuModule();
    // The two opacities differ, so a check can tell the floating tint (0.2) from the docked one
    // (0.8).
    module->setOpacityMinValue(0.2f);
    module->setOpacityMaxValue(0.8f);
    module->setBlurMaxValue(0.9f);
    // One page of entries: the strip keeps the grid's own height.
    auto entries = module->menuButtons();
    // The first four entries stay in the strip and the rest are marked as top, which brings the
    // strip down to the single page asserted below.
    for (std::size_t i = 4; i < entries.size(); ++i)
        entries[i]->setTop(fnd::Value(true));
    auto menu = showPadMenu<HVMenuTableViewControllerIPad>("modern", ui::Orientation::Portrait);
    ASSERT_TRUE(menu);
    auto view = menu->menuView();
    auto grid = menu->gridView();
    double H = view->bounds().height();
    double g = grid->frame().height();
    ASSERT_EQ(grid->numberOfPages(), 1u);
    // H is the whole height, g the strip's, and P what remains above a docked strip. The panels
    // have height P even while the strip still floats.
    double P = H - g;
    EXPECT_EQ(menu->panelsView()->frame().height(), P);
    // For instance, H = 960 and g = 160 give P = 800 and a strip at 640 * 0.875 + 64 = 624. The
    // band reaches 32 points beyond it on both sides, from 592 to 816.
    EXPECT_DOUBLE_EQ(grid->frame().y(), (P - g) * 0.875 + 64);
    EXPECT_EQ(view->bandFrame(), (gfx::Rect{0, grid->frame().y() - 32, grid->frame().width(), g + 64}));
    EXPECT_FLOAT_EQ(view->colorView()->alpha(), 0.2f);
    EXPECT_FLOAT_EQ(view->blurredView()->alpha(), 0.9f);

    // The first panel docks the strip in 0.2 s while the tint darkens.
    root->pushViewController(padMenuPage("A"), false);
    driver.settle();
    // Stops midway through the 0.2 s. The presentation value is the opacity shown at that moment;
    // it is checked against open bounds, so the test does not depend on the exact curve.
    driver.advance(0.1);
    double halfway = view->colorView()->presentation().opacity;
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);
    driver.wait(0.5);
    EXPECT_TRUE(view->isStuck());
    EXPECT_EQ(grid->frame().y(), P);
    // The limits were set as floats, and 0.8f is not exactly the double 0.8, hence the small
    // tolerance.
    EXPECT_NEAR(view->colorView()->presentation().opacity, 0.8, 1e-6);
    // Once docked, the band loses its 32 point margins and covers exactly the strip.
    EXPECT_EQ(view->bandFrame(), grid->frame());
    EXPECT_EQ(view->backgroundView()->presentationFrame(), grid->frame());

    // Closing one of two leaves it docked; closing the last lets it float again.
    root->pushViewController(padMenuPage("B"), false);
    driver.wait(0.5);
    root->popViewController(true);
    driver.wait(0.5);
    EXPECT_TRUE(view->isStuck());
    root->popViewController(true);
    driver.settle();
    driver.wait(0.5);
    EXPECT_FALSE(view->isStuck());
    EXPECT_DOUBLE_EQ(grid->frame().y(), (P - g) * 0.875 + 64);
    // The view's own value and the one shown on screen are both checked, so a fade that stops
    // short would be noticed.
    EXPECT_NEAR(view->colorView()->alpha(), 0.2, 1e-6);
    EXPECT_NEAR(view->colorView()->presentation().opacity, 0.2, 1e-6);
}

TEST_F(PadMenuTest, TheModernStripGrowsWithPagesAndFadesANewBackgroundIn) {
    auto design = event->designMenu();
    if (design)
        design->setContentTxtColor(fnd::Value(std::string()));
    auto menu = showPadMenu<HVMenuTableViewControllerIPad>("modern", ui::Orientation::Portrait);
    auto view = menu->menuView();
    auto grid = menu->gridView();
    ASSERT_GE(grid->numberOfPages(), 2u);
    double fitting = grid->sizeThatFits({view->bounds().width(), 100}).height;
    // With several pages the strip is 10 points higher than its entries need, and the panels give
    // up that room: a fitting height of 150 makes a strip of 160, and a view of 960 leaves 800 for
    // the panels.
    EXPECT_EQ(grid->frame().height(), fitting + 10);
    EXPECT_EQ(menu->panelsView()->frame().height(), view->bounds().height() - fitting - 10);

    // Without a content text colour the corner images stay as drawn.
    auto home = std::dynamic_pointer_cast<ui::Button>(driver.find("home"));
    ASSERT_TRUE(home);
    // "home" is expected where that image exists and "iPadHome" otherwise. Comparing with the
    // named image itself shows that no recoloured copy was put in its place.
    EXPECT_EQ(home->imageForState(ui::ControlStateNormal), ui::imageNamed("home") ? ui::imageNamed("home") : ui::imageNamed("iPadHome"));
    EXPECT_EQ(home->frame().x(), 33);

    // A new picture is blurred off the main thread, then fades into the band over a second.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return view->blurredView()->image() != nullptr; }, 20));
    auto first = view->blurredView()->image();
    auto picture = gfx::Image::filled(64, 64, gfx::Color::rgb(0.8, 0.2, 0.1));
    view->setImage(picture);
    // Right after the call the old picture is still in place, so the band is not left empty while
    // the new one is being blurred.
    EXPECT_EQ(view->blurredView()->image(), first);
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return view->blurredView()->image() != first; }, 20));
    EXPECT_TRUE(view->blurredView()->layer().hasAnimations());
    // Slightly longer than the one second fade, so the animation must be gone from the layer.
    driver.wait(1.1);
    EXPECT_FALSE(view->blurredView()->layer().hasAnimations());
    // Clearing the picture needs no blur and takes effect at once, without a turn of the run loop.
    view->setImage(nullptr);
    EXPECT_EQ(view->blurredView()->image(), nullptr);
}

namespace {

// Built from the source directory, so the pictures are found whatever directory the tests run in.
const std::filesystem::path kPadMenuGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Menu/golden";

// Lets the icons, the blurred background and the fades arrive.
void padMenuSettles(ui::Driver& driver) {
    // ASSERT_TRUE needs a function that returns void and leaves just this helper: if the screen
    // does not come to rest, the failure is recorded and the calling test goes on to its
    // comparison.
    ASSERT_TRUE(screenAtRest(driver, 1.5));
}

} // namespace

TEST_F(PadMenuTest, GoldenGridMenuWithTwoPanels) {
    auto menu = showPadMenu("grid", ui::Orientation::LandscapeLeft);
    root->pushViewController(padMenuPage("Exhibitors"), false);
    root->pushViewController(padMenuPage("Ada Lovelace", {}, {}, 0), false);
    padMenuSettles(driver);
    EXPECT_TRUE(screenMatchesGolden(driver, kPadMenuGolden, "PadMenuGoldenTest", "pad-grid-menu-two-panels"));
    // Turned after the comparison, so the stored picture shows the landscape layout.
    driver.rotate(ui::Orientation::Portrait);
}

TEST_F(PadMenuTest, GoldenModernMenuFloatingAndDocked) {
    auto menu = showPadMenu<HVMenuTableViewControllerIPad>("modern", ui::Orientation::Portrait);
    // The blur is made off the main thread and the screen may look still before it arrives, so its
    // image is awaited before the screen is asked to be at rest.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return menu->menuView()->blurredView()->image() != nullptr; }, 20));
    padMenuSettles(driver);
    EXPECT_TRUE(screenMatchesGolden(driver, kPadMenuGolden, "PadMenuGoldenTest", "pad-modern-menu-floating"));
    // The second picture continues from the first with the same menu: this animated push docks the
    // strip, and the wait below lets the movement end before the comparison.
    root->pushViewController(padMenuPage("Exhibitors", {}, {}, 0), true);
    padMenuSettles(driver);
    EXPECT_TRUE(screenMatchesGolden(driver, kPadMenuGolden, "PadMenuGoldenTest", "pad-modern-menu-docked"));
}
