// The options panel as a user meets it: opened by the options button, slid back by a tap or a drag, its rows,
// groups unfolding in place, the execution of a chosen option, the keyboard of its search field.
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptionsOverlayView.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/HVTableViewController.h"
#include "Base/UI/HVTabsController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/SearchBar.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <numbers>

namespace {

// Writes down the beacon monitor's stops and starts.
class PanelServices : public RecordingServices {
public:
    // The log holds full method names, which lets the keyboard test ask for the entries with
    // "stop" and with "start" separately.
    void stopBeaconMonitoring() override { log.push_back("stopBeaconMonitoring"); }
    void startBeaconMonitoring() override { log.push_back("startBeaconMonitoring"); }
};

// A list of exhibitors with a button at the top left of its content, to see where taps go.
class ListScreen : public HVTableViewController {
public:
    // The case-insensitive order by name keeps rows in a predictable order whatever the order of
    // insertion.
    ListScreen() {
        setEntityName("HVExhibitor");
        setSortDescriptors({store::SortDescriptor::caseInsensitive("name")});
        setTitle("Exhibitors");
    }
    // An object that isn't an exhibitor, or none at all, leaves the cell's text as it was.
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override {
        if (auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(objectAtIndexPath(table, path)))
            cell.textLabel().setText(exhibitor->name());
    }
    // Every row selection ends up here, so an empty vector after a tap shows that the tap didn't
    // reach the table.
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) override { selected.push_back(path); }
    std::vector<ui::IndexPath> selected;
};

class HVOptionsPanelTest : public ScreenTest {
protected:
    // The base class goes first because it provides the event and the context that are copied
    // here. The same object is then put into `services`, which the tests read, and into the shared
    // slot, which the screens use; with two different objects the tests would look at the wrong
    // log.
    void SetUp() override {
        ScreenTest::SetUp();
        auto own = std::make_shared<PanelServices>();
        own->runningEvent = event;
        own->context = context;
        services = own;
        HVScreenServices::setShared(own);
        // User defaults outlive a single test, so the flag is cleared both before and after each
        // one.
        fnd::UserDefaults::standard().setBool(false, HVBeaconModule::existKey);
    }
    // The keyboard is shared by the whole process too. It is hidden on behalf of its current
    // owner, before the base class takes the screen down, so that the next test doesn't start with
    // shortened tables.
    void TearDown() override {
        fnd::UserDefaults::standard().setBool(false, HVBeaconModule::existKey);
        if (ui::Keyboard::shared().isVisible())
            ui::Keyboard::shared().hide(ui::Keyboard::shared().owner());
        ScreenTest::TearDown();
    }

    // A list screen above a menu screen, as lists are reached.
    std::shared_ptr<ListScreen> openList() {
        auto menu = std::make_shared<HVViewController>();
        // The menu is the root, so the list is reached by a push, as on the device. Without
        // animation and with half a second of waiting, the list is at rest before a test touches
        // it.
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
        auto list = std::make_shared<ListScreen>();
        nav->pushViewController(list, false);
        driver.wait(0.5);
        return list;
    }

    // Goes through the real button instead of calling the options object. The wait covers the
    // slide, which the first test finds half-way at 0.15 s and finished at 0.35 s. The result is
    // null when no panel opened, so callers assert it; a helper that returns a value can't use
    // ASSERT itself.
    std::shared_ptr<HVOptionsViewController> openPanel(HVViewController& screen) {
        EXPECT_TRUE(driver.tap("list1"));
        driver.wait(0.35);
        return screen.options.optionsViewController();
    }

    // The rows of the panel as "title" lines, one per row in order, with the section's index.
    static std::vector<std::string> rows(HVOptionsViewController& panel) {
        // Reads the panel's groups and not its cells, so rows scrolled out of view are listed as
        // well. The first sub-option of a group in the second section reads "1 Hall 1".
        std::vector<std::string> out;
        for (std::size_t s = 0; s < panel.optionsArray().size(); ++s)
            for (const auto& option : panel.optionsArray()[s]->options())
                out.push_back(std::to_string(s) + " " + option->title());
        return out;
    }

    // Gives null for a row that has no cell at the moment, which is the case for rows out of view.
    // A cell may also be replaced when its row reloads, so tests ask again after each change.
    std::shared_ptr<ui::TableViewCell> cellOf(HVOptionsViewController& panel,
                                              const std::shared_ptr<HVOption>& option) {
        return panel.cellForEventOption(option.get());
    }

    // Scrolls the option's row into view and taps it.
    void tapOption(HVOptionsViewController& panel, const std::shared_ptr<HVOption>& option) {
        // The option is looked up by pointer in all the sections, so equal titles can't lead to
        // the wrong row.
        for (std::size_t s = 0; s < panel.optionsArray().size(); ++s) {
            const auto& options = panel.optionsArray()[s]->options();
            auto at = std::find(options.begin(), options.end(), option);
            if (at != options.end())
                panel.tableView()->scrollToRowAtIndexPath(
                    {static_cast<int>(s), static_cast<int>(at - options.begin())},
                    ui::TableViewScrollPosition::None, false);
        }
        driver.settle();
        // The cell is fetched after scrolling, because a row out of view has none. The tap then
        // goes to a point on the screen, so an overlay or a disabled cell can still stop it, as it
        // would for a user.
        auto cell = cellOf(panel, option);
        // In a helper, ASSERT ends the helper alone. The test that called it goes on, with the
        // failure recorded.
        ASSERT_TRUE(cell) << option->title();
        driver.tap(driver.screenCenter(*cell));
    }

    // A point on the part of the slid-away screen still in view.
    static constexpr gfx::Point onTheSlidScreen{10, 300};

    // Filled by openList, or by the tests that build their own stack of screens.
    std::shared_ptr<HVNavigationControllerIPhone> nav;
};

} // namespace

TEST_F(HVOptionsPanelTest, TheOptionsButtonSlidesTheScreenAwayAndUncoversThePanel) {
    auto list = openList();
    auto main = list->mainView();
    // Kept for a later comparison: the slide has to move the screen, not make it narrower.
    const double width = main->frame().width();
    // The button is tapped here directly instead of through openPanel, which would wait until the
    // slide was over.
    ASSERT_TRUE(driver.tap("list1"));
    auto panel = list->options.optionsViewController();
    ASSERT_TRUE(panel);
    // Half-way through the slide.
    driver.wait(0.15);
    // The presentation frame is where the view is drawn during an animation. Both limits lie 30
    // points inside the ends of the way, so a view that jumped, or hadn't started, fails.
    EXPECT_LT(main->presentationFrame().x(), -30);
    EXPECT_GT(main->presentationFrame().x(), -270);
    driver.wait(0.2);
    EXPECT_EQ(main->frame().x(), -300);
    // Both frames agree again once the animation is over.
    EXPECT_EQ(main->presentationFrame().x(), -300);
    EXPECT_EQ(main->frame().width(), width);

    // The shadow along the screen's edge.
    EXPECT_DOUBLE_EQ(main->layer().shadowOpacity(), 0.8);
    EXPECT_EQ(main->layer().shadowOffset(), (gfx::Size{5, 0}));
    EXPECT_DOUBLE_EQ(main->layer().shadowRadius(), 3);
    EXPECT_EQ(main->layer().shadowColor(), gfx::Color::black());
    // The path has to match the view's size, which is why the rotation test checks it again after
    // each turn.
    EXPECT_TRUE(main->layer().shadowPath());

    // The panel lies at the right edge, right below the slid view, and is a child of the screen.
    auto panelView = panel->view();
    // The panel is as wide as the way the screen slides, 300 points, so the slid screen uncovers
    // exactly the panel.
    EXPECT_EQ(panelView->frame(), (gfx::Rect{width - 300, 0, 300, main->frame().height()}));
    const auto& siblings = list->view()->subviews();
    // Later subviews are drawn above earlier ones. With the main view directly after the panel,
    // the screen hides the panel until it slides away and covers it again as it returns.
    auto at = std::find(siblings.begin(), siblings.end(), panelView);
    ASSERT_NE(at, siblings.end());
    // Guards the next line, which would otherwise dereference the end iterator.
    ASSERT_NE(at + 1, siblings.end());
    EXPECT_EQ(*(at + 1), main);
    EXPECT_EQ(panel->parentViewController(), list);
    EXPECT_EQ(panel->searchBar()->placeholder(), fnd::localizedString("menu_global_search"));
    // The overlay covers the slid view, on top.
    ASSERT_TRUE(list->options.optionsOverlayView());
    // As the last subview the overlay is hit before the contents of the screen. This is what keeps
    // taps from reaching the list while the panel is open.
    EXPECT_EQ(main->subviews().back(), list->options.optionsOverlayView());
    EXPECT_EQ(list->options.optionsOverlayView()->frame(), main->bounds());
    EXPECT_EQ(list->options.optionsSlideView(), main);
    // The panel shows the navigation options, under their header.
    EXPECT_TRUE(driver.find(fnd::localizedString("global_home")));
    EXPECT_TRUE(driver.find(fnd::localizedString("global_navigation_options")));
}

TEST_F(HVOptionsPanelTest, ATapOnTheSlidScreenClosesThePanelAndNeverReachesTheScreen) {
    auto list = openList();
    auto main = list->mainView();
    // Where the first row of the list is while the screen is slid away.
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    // A point on the strip of the screen that stays in view. With the main view at x = -300, x =
    // 10 on the display is x = 310 in the view.
    driver.tap(gfx::Point{10, 100});
    EXPECT_TRUE(list->selected.empty());
    // The overlay goes at once; the panel stays until the screen is back.
    EXPECT_FALSE(list->options.optionsOverlayView());
    // Closing has two stages: the overlay is removed at once, while the panel has to remain until
    // the returning screen covers it, or the user would see an empty area during the slide.
    EXPECT_EQ(list->options.optionsViewController(), panel);
    driver.wait(0.35);
    // The second stage leaves nothing behind: the panel is no longer a child, its view is out of
    // the hierarchy, the shadow is gone and the slide view is forgotten. The local `panel` keeps
    // the object alive so that its links can be examined.
    EXPECT_FALSE(list->options.optionsViewController());
    EXPECT_FALSE(panel->parentViewController());
    EXPECT_FALSE(panel->view()->superview());
    EXPECT_EQ(main->frame().x(), 0);
    EXPECT_DOUBLE_EQ(main->layer().shadowOpacity(), 0);
    EXPECT_FALSE(main->layer().shadowPath());
    EXPECT_FALSE(list->options.optionsSlideView());
    // The screen takes taps again.
    driver.tap(gfx::Point{10, 100});
    // The same tap now selects a row. The empty selection before was therefore the overlay's doing
    // and not a tap that missed the table.
    EXPECT_EQ(list->selected.size(), 1u);
}

TEST_F(HVOptionsPanelTest, DraggingTheScreenBackClosesPastAHundredPointsAndStaysWithinItsRange) {
    auto list = openList();
    auto main = list->mainView();
    struct Case {
        const char* name;
        double by;
        bool closes;
    };
    // One drag on each side of the limit of 100 points: 150 leaves the view at -150 and it goes on
    // to 0, 50 leaves it at -250 and it returns to -300.
    const Case cases[] = {{"150 points back", 150, true}, {"50 points back", 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openPanel(*list));
        driver.touchDown(onTheSlidScreen);
        // Five equal steps, 0.05 s apart, imitate a steady finger. For 150 points each step is 30.
        for (int step = 1; step <= 5; ++step) {
            driver.advance(0.05);
            driver.touchMove(onTheSlidScreen + gfx::Point{c.by * step / 5, 0});
        }
        // The view followed the finger.
        EXPECT_NEAR(main->frame().x(), -300 + c.by, 0.001);
        driver.touchUp(onTheSlidScreen + gfx::Point{c.by, 0});
        driver.wait(0.35);
        EXPECT_EQ(main->frame().x(), c.closes ? 0 : -300);
        EXPECT_EQ(list->options.optionsViewController() == nullptr, c.closes);
        // A drag that stayed short leaves the panel open. It is closed here because the next
        // openPanel expects to start from a closed one.
        if (!c.closes) {
            list->options.closeOptionsPanel();
            driver.wait(0.35);
        }
    }

    // Dragged further than either end, the view stops there.
    ASSERT_TRUE(openPanel(*list));
    driver.touchDown(onTheSlidScreen);
    // The screen is already at its left end, so dragging it further left must leave it at -300.
    driver.touchMove(onTheSlidScreen + gfx::Point{-40, 0});
    driver.touchMove(onTheSlidScreen + gfx::Point{-80, 0});
    EXPECT_EQ(main->frame().x(), -300);
    driver.touchMove(onTheSlidScreen + gfx::Point{200, 0});
    // The finger is now 380 points to the right of where it went down, more than the 300 the
    // screen can travel. The view stops at 0 and opens no gap on its left.
    driver.touchMove(onTheSlidScreen + gfx::Point{380, 0});
    EXPECT_EQ(main->frame().x(), 0);
    driver.touchUp(onTheSlidScreen + gfx::Point{380, 0});
    driver.wait(0.35);
    EXPECT_FALSE(list->options.optionsViewController());
    // None of the drags was taken for a tap on a row.
    EXPECT_TRUE(list->selected.empty());
}

TEST_F(HVOptionsPanelTest, ARotationFramesThePanelAgainAndAToggleWhileClosingClosesAgain) {
    auto list = openList();
    auto main = list->mainView();
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.settle();
    // The panel keeps its 300 points at the right edge, while its position and height come from
    // the turned bounds.
    EXPECT_EQ(panel->view()->frame(),
              (gfx::Rect{main->bounds().width() - 300, 0, 300, main->bounds().height()}));
    // Makes sure that the screen really turned; otherwise the frame check above would prove
    // little.
    EXPECT_GT(main->bounds().width(), main->bounds().height());
    // The shadow follows the turned view's edges.
    ASSERT_TRUE(main->layer().shadowPath());
    // A path kept from the portrait layout would cast a shadow of the old shape.
    EXPECT_EQ(main->layer().shadowPath()->bounds(), main->bounds());
    driver.rotate(ui::Orientation::Portrait);
    driver.settle();
    ASSERT_TRUE(main->layer().shadowPath());
    EXPECT_EQ(main->layer().shadowPath()->bounds(), main->bounds());

    list->options.toggleOptionsPanel();
    // Short enough to be in the middle of the slide, when the overlay has gone but the panel is
    // still attached.
    driver.wait(0.1);
    // Still closing: the panel is attached, so a toggle closes again instead of opening.
    list->options.toggleOptionsPanel();
    // The same panel and no new overlay: the second toggle didn't open anything. Whether a panel
    // is attached decides the direction, not whether the overlay is there.
    EXPECT_EQ(list->options.optionsViewController(), panel);
    EXPECT_FALSE(list->options.optionsOverlayView());
    driver.wait(0.4);
    EXPECT_FALSE(list->options.optionsViewController());
    EXPECT_EQ(main->frame().x(), 0);

    // Closed, a rotation no longer touches the panel.
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.settle();
    // The panel object is still alive through the local variable, so a leftover reaction to
    // rotation could put its view back. It must stay detached.
    EXPECT_FALSE(panel->view()->superview());
}

TEST_F(HVOptionsPanelTest, GoToSearchOpensThePanelWithTheKeyboardOnItsSearchField) {
    auto list = openList();
    // One call has to do both: open the panel, which exists directly afterwards, and put the
    // keyboard on its field, which is checked after the slide.
    list->options.goToSearch();
    auto panel = list->options.optionsViewController();
    ASSERT_TRUE(panel);
    driver.wait(0.35);
    EXPECT_EQ(list->mainView()->frame().x(), -300);
    EXPECT_TRUE(panel->searchBar()->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
}

TEST_F(HVOptionsPanelTest, AScreenInsideATabsScreenSlidesTheTabsScreen) {
    auto menu = std::make_shared<HVViewController>();
    nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto tabs = std::make_shared<HVTabsController>();
    auto first = std::make_shared<HVViewController>();
    first->tabBarItem().title = "Info";
    auto second = std::make_shared<HVViewController>();
    second->tabBarItem().title = "Media";
    // The first screen is the one inside the tabs screen whose options are used below.
    tabs->setViewControllers({first, second});
    nav->pushViewController(tabs, false);
    driver.wait(0.5);
    // The link from the inner screen to its tabs screen has to be in place before the panel opens,
    // as the checks below expect the tabs screen's view to slide.
    ASSERT_EQ(first->tabsController(), tabs);

    first->options.toggleOptionsPanel();
    driver.wait(0.35);
    auto panel = first->options.optionsViewController();
    ASSERT_TRUE(panel);
    EXPECT_EQ(first->options.optionsSlideView(), tabs->mainView());
    EXPECT_EQ(tabs->mainView()->frame().x(), -300);
    // The inner view keeps its place within the tabs screen and moves along with it. Sliding both
    // would shift it twice.
    EXPECT_EQ(first->mainView()->frame().x(), 0);
    EXPECT_EQ(panel->view()->superview(), tabs->view());
    // View and controller have different parents here: the panel's view lies in the tabs screen,
    // below the view that slides, while the panel stays a child of the screen whose options it
    // shows.
    EXPECT_EQ(panel->parentViewController(), first);
    driver.tap(onTheSlidScreen);
    driver.wait(0.35);
    EXPECT_EQ(tabs->mainView()->frame().x(), 0);
    EXPECT_FALSE(first->options.optionsViewController());
}

TEST_F(HVOptionsPanelTest, HeadersShowOnlyForTitledGroupsAndRowsGrowWithTheirSubtitle) {
    auto list = openList();
    // Priority 5 puts the group ahead of navigation at 10, so the section without a header is the
    // first one.
    auto untitled = std::make_shared<HVOptions>("", 5);
    auto plain = std::make_shared<HVOption>("Untitled group's option");
    untitled->options().push_back(plain);
    (*list->options.optionsDictionary())["mine"] = untitled;
    auto tall = list->options.addCustomOption("Hall plan", nullptr, [] {});
    const std::string subTitle = "Three halls, forty stands and a garden, open every day from nine in the "
                                 "morning until six in the evening, with guided tours at noon";
    tall->setSubTitle(subTitle);
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    auto table = panel->tableView();

    // Sections: the untitled group first (priority 5), then navigation and contextual.
    ASSERT_EQ(panel->optionsArray().size(), 3u);
    EXPECT_EQ(panel->optionsArray()[0], untitled);
    EXPECT_FALSE(table->headerViewForSection(0));
    // No header view and no height either; a height without a view would leave an empty band above
    // the first row.
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);
    for (int section : {1, 2}) {
        auto header = std::dynamic_pointer_cast<HVSectionHeaderView>(table->headerViewForSection(section));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->text(), panel->optionsArray()[static_cast<std::size_t>(section)]->title());
        // The table has to ask the header for its height, as the header knows how its title is
        // laid out.
        EXPECT_EQ(table->rectForHeaderInSection(section).height(),
                  header->sizeThatFitsTableView(*table).height);
        EXPECT_GT(table->rectForHeaderInSection(section).height(), 14);
    }

    // A row without subtitle keeps the table's height; a wrapping subtitle adds its text height plus 28.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 44);
    // Section 2 is the contextual group, and "Hall plan" is its only option.
    double row = table->rectForRowAtIndexPath({2, 0}).height();
    EXPECT_GT(row, 44);
    auto cell = cellOf(*panel, tall);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->detailTextLabel());
    EXPECT_EQ(cell->detailTextLabel()->text(), subTitle);
    // Zero means no limit on the number of lines, without which the long subtitle would be cut
    // instead of wrapped.
    EXPECT_EQ(cell->detailTextLabel()->numberOfLines(), 0);
    // Lays the subtitle out a second time, with the cell's font and the table's width less 40
    // points, to get a text height that doesn't come from the row itself.
    gfx::TextLayout text(
        gfx::AttributedString(subTitle, {{gfx::attr::Font, cell->detailTextLabel()->font()}}),
        table->bounds().width() - 40, 0);
    // Makes sure that the sample really wraps over several lines. With a single line the check
    // below would say nothing about wrapping.
    EXPECT_GE(text.size().height, 3 * 10);
    EXPECT_NEAR(row, text.size().height + 28, 0.001);
}

TEST_F(HVOptionsPanelTest, DisabledRowsAreDimmedAndDeafAndUpdatesReloadOnlyTheirVisibleRow) {
    auto list = openList();
    int runs = 0;
    std::vector<std::shared_ptr<HVOption>> options;
    // Twelve options are more than the panel shows at once, so the last one starts out of view.
    // All share one counter, so an action run by a wrong row would be noticed.
    for (int i = 0; i < 12; ++i)
        options.push_back(
            list->options.addCustomOption("Option " + std::to_string(i), nullptr, [&runs] { ++runs; }));
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    auto first = options[0];
    // The neighbour's cell is remembered so that its identity can be compared after the update.
    auto neighbour = cellOf(*panel, options[1]);
    ASSERT_TRUE(neighbour);

    // Nothing tells the panel directly. The option posts its update and the panel reloads the row,
    // so the cell has to be fetched again.
    first->setEnabled(false);
    auto cell = cellOf(*panel, first);
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ(cell->textLabel().alpha(), 0.5);
    EXPECT_DOUBLE_EQ(cell->imageView().alpha(), 0.5);
    EXPECT_FALSE(cell->isUserInteractionEnabled());
    // Only that row was made again.
    EXPECT_EQ(cellOf(*panel, options[1]), neighbour);
    tapOption(*panel, first);
    // An option left at its default runs 0.3 s after the tap, so a check made at once would pass
    // even if the row had reacted.
    driver.wait(0.5);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(list->options.optionsViewController());

    // A row out of view is not reloaded, and shows right once it scrolls in.
    auto last = options.back();
    EXPECT_FALSE(cellOf(*panel, last));
    // Both changes arrive while the row has no cell. It must take its state from the option when
    // it is built, or the changes would be lost.
    last->setEnabled(false);
    last->setTitle("Last option");
    // Section 1 is the contextual group, below navigation, and index 11 is the last of its twelve
    // options.
    panel->tableView()->scrollToRowAtIndexPath({1, 11}, ui::TableViewScrollPosition::Bottom, false);
    driver.settle();
    cell = cellOf(*panel, last);
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ(cell->textLabel().alpha(), 0.5);
    EXPECT_EQ(cell->textLabel().text(), "Last option");

    // Enabled again, the row answers.
    first->setEnabled(true);
    panel->tableView()->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
    driver.settle();
    // The dimming has to be taken back explicitly, as a cell may have served a disabled row
    // before.
    EXPECT_DOUBLE_EQ(cellOf(*panel, first)->textLabel().alpha(), 1.0);
    tapOption(*panel, first);
    driver.wait(0.5);
    // Exactly one run: the tap on the disabled row wasn't kept and carried out later.
    EXPECT_EQ(runs, 1);
}

TEST_F(HVOptionsPanelTest, AGroupUnfoldsItsSubOptionsOneLevelDeeperAndFoldsAgain) {
    auto list = openList();
    // The six fillers put the group at row 6 and push its sub-options towards the lower edge, so
    // that unfolding has to scroll. With the two groups the section has 8 rows.
    for (int i = 0; i < 6; ++i)
        list->options.addCustomOption("Filler " + std::to_string(i), nullptr, [] {});
    auto maps = std::make_shared<HVOptionGroup>("Maps");
    for (const char* hall : {"Hall 1", "Hall 2", "Hall 3"})
        maps->addOption(std::make_shared<HVOption>(hall));
    list->options.customOptions()->options().push_back(maps);
    auto empty = std::make_shared<HVOptionGroup>("No maps");
    list->options.customOptions()->options().push_back(empty);
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    auto table = panel->tableView();
    const int section = 1, row = 6;

    auto groupCell = cellOf(*panel, maps);
    ASSERT_TRUE(groupCell);
    ASSERT_TRUE(groupCell->accessoryView());
    EXPECT_EQ(groupCell->accessoryView()->accessibilityIdentifier(), "folded");
    // Folded means no rotation; unfolding turns the same triangle instead of showing another
    // image.
    EXPECT_EQ(groupCell->accessoryView()->transform(), gfx::AffineTransform());
    tapOption(*panel, maps);
    driver.wait(0.5);
    EXPECT_FALSE(maps->isFolded());
    // The three sub-options are inserted as rows of the same section: 8 + 3 = 11.
    EXPECT_EQ(table->numberOfRowsInSection(section), 11);
    // The list of all rows starts with the three navigation options, so the group is at 3 + 6 = 9
    // and its sub-options at 10 to 12.
    EXPECT_EQ(rows(*panel)[static_cast<std::size_t>(3 + row + 1)], "1 Hall 1");
    EXPECT_EQ(rows(*panel)[static_cast<std::size_t>(3 + row + 3)], "1 Hall 3");
    // The last sub-option was scrolled into view, one level deeper.
    auto third = table->cellForRowAtIndexPath({section, row + 3});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->textLabel().text(), "Hall 3");
    // The group stands at level 0 and its sub-options at 1, which at 30 points per level shifts
    // them by 30.
    EXPECT_EQ(third->indentationLevel(), 1);
    EXPECT_EQ(third->indentationWidth(), 30);
    // The part of the content now in view, in the table's own coordinates. The point tested next
    // lies one point above the lower edge of the last sub-option, so the row must be in view down
    // to its bottom.
    gfx::Rect visible{table->contentOffset(), table->bounds().size};
    EXPECT_TRUE(visible.contains({1, table->rectForRowAtIndexPath({section, row + 3}).maxY() - 1}));
    groupCell = cellOf(*panel, maps);
    ASSERT_TRUE(groupCell);
    EXPECT_EQ(groupCell->accessoryView()->accessibilityIdentifier(), "unfolded");
    // A quarter turn.
    EXPECT_EQ(groupCell->accessoryView()->transform(), gfx::AffineTransform::rotation(std::numbers::pi / 2));
    // The panel stays open for a group.
    EXPECT_TRUE(list->options.optionsOverlayView());

    // Closed and opened again, the group is still unfolded with its sub-options under it.
    list->options.closeOptionsPanel();
    driver.wait(0.35);
    // The panel and its table are made again on each opening, so both variables are renewed. The
    // fold state lives in the group, and the sub-options are still in the section's list.
    panel = openPanel(*list);
    ASSERT_TRUE(panel);
    table = panel->tableView();
    // Still 11: opening the panel again must not insert the sub-options a second time.
    EXPECT_EQ(table->numberOfRowsInSection(section), 11);

    tapOption(*panel, maps);
    driver.wait(0.5);
    EXPECT_TRUE(maps->isFolded());
    EXPECT_EQ(table->numberOfRowsInSection(section), 8);
    // Unfolding had put the sub-options into the group's own list of options. Folding has to take
    // them out again, not just remove their rows.
    EXPECT_EQ(list->options.customOptions()->options().size(), 8u);

    // A group without sub-options only turns its triangle.
    tapOption(*panel, empty);
    driver.wait(0.5);
    EXPECT_FALSE(empty->isFolded());
    // The fold flips as for any group, but there are no rows to insert or to scroll to.
    EXPECT_EQ(table->numberOfRowsInSection(section), 8);
    EXPECT_EQ(cellOf(*panel, empty)->accessoryView()->accessibilityIdentifier(), "unfolded");
}

TEST_F(HVOptionsPanelTest, ChosenOptionsRunByTheirExecutionOption) {
    auto list = openList();
    std::vector<std::string> log;
    // Makes an action that notes the state of the panel at the moment it runs. An overlay means
    // the panel is open, and a main view at 0 adds " at rest". The name is captured by copy, since
    // the action runs long after this call has returned.
    auto record = [&](const std::string& name) {
        return [&log, &list, name] {
            log.push_back(name + (list->options.optionsOverlayView() ? " while open" : " after closing began") +
                          (list->mainView()->frame().x() == 0 ? " at rest" : ""));
        };
    };
    auto later = list->options.addCustomOption("Later", nullptr, record("0"));
    auto thenClose = list->options.addCustomOption("Then close", nullptr, record("1"));
    // `later` is left at its default, which makes it the case for 0; the other three are set
    // explicitly.
    auto stay = list->options.addCustomOption("Stay", nullptr, record("2"));
    thenClose->setExecutionOption(HVOptionExecution::ExecuteThenClose);
    stay->setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
    auto none = list->options.addCustomOption("None", nullptr, record("7"));
    none->setExecutionOption(7);

    // 0: the panel closes first, and the option runs 0.3 s later, with the screen back in place.
    auto panel = openPanel(*list);
    tapOption(*panel, later);
    EXPECT_FALSE(list->options.optionsOverlayView());
    driver.wait(0.25);
    // At 0.25 s the delayed option hasn't run yet; 0.1 s later, past the 0.3 s, it has.
    EXPECT_TRUE(log.empty());
    driver.wait(0.1);
    EXPECT_EQ(log, std::vector<std::string>{"0 after closing began at rest"});
    EXPECT_FALSE(list->options.optionsViewController());

    // 1: the option runs, then the panel closes.
    panel = openPanel(*list);
    tapOption(*panel, thenClose);
    // Read without any waiting after the tap, so the option ran inside the tap itself, with the
    // overlay still there.
    EXPECT_EQ(log.back(), "1 while open");
    driver.wait(0.35);
    EXPECT_FALSE(list->options.optionsViewController());

    // 2: the option runs and the panel stays; another value runs nothing and leaves it open too.
    panel = openPanel(*list);
    tapOption(*panel, stay);
    driver.wait(0.5);
    EXPECT_EQ(log.back(), "2 while open");
    // Uses the panel that the previous option left open.
    tapOption(*panel, none);
    driver.wait(0.5);
    // One entry each for 0, 1 and 2. The option with 7 added none.
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(list->options.optionsViewController(), panel);
    EXPECT_EQ(list->mainView()->frame().x(), -300);
}

TEST_F(HVOptionsPanelTest, TappingTheSecondSortingOptionSortsByItChecksItAndCloses) {
    auto list = openList();
    std::vector<std::size_t> chosen;
    // A missing index becomes 99, so it can't be mistaken for a real position in a set of two.
    list->options.addSortingOptions({"By name", "By hall"}, {}, [&](const HVOptionParameter& p) {
        chosen.push_back(p.index().value_or(99));
    });
    auto panel = openPanel(*list);
    const auto& sorting = list->options.sortingOptions()->options();
    // The mark is recognised by the name of its image. The cell is looked up on each call, because
    // the rows may be rebuilt between two checks.
    auto check = [&](const std::shared_ptr<HVOption>& option) {
        auto cell = cellOf(*panel, option);
        return cell && cell->accessoryView() &&
               cell->accessoryView()->accessibilityIdentifier() == "selected";
    };
    EXPECT_TRUE(check(sorting[0]));
    EXPECT_FALSE(check(sorting[1]));
    // Sorting options run before the panel closes, so the marks and the recorded index can be
    // checked straight after the tap.
    tapOption(*panel, sorting[1]);
    // The rows redrew at once: the check mark moved.
    EXPECT_FALSE(check(sorting[0]));
    EXPECT_TRUE(check(sorting[1]));
    EXPECT_EQ(chosen, std::vector<std::size_t>{1});
    driver.wait(0.35);
    EXPECT_FALSE(list->options.optionsViewController());
}

TEST_F(HVOptionsPanelTest, TheKeyboardShortensBothTablesToItsTopAndPausesTheBeaconMonitor) {
    for (bool beacons : {false, true}) {
        SCOPED_TRACE(beacons ? "with a beacon module" : "without");
        // Set before the screen and its panel are built, so both work with the flag of this round.
        fnd::UserDefaults::standard().setBool(beacons, HVBeaconModule::existKey);
        auto list = openList();
        auto panel = openPanel(*list);
        ASSERT_TRUE(panel);
        auto content = panel->contentView();
        const gfx::Rect full = panel->view()->bounds();
        EXPECT_EQ(content->frame(), full);
        // Empties the log, so that what is read later comes from the keyboard and not from opening
        // the screens.
        services->take();

        driver.tap(driver.screenCenter(panel->searchBar()->searchField()));
        driver.wait(0.5);
        ASSERT_TRUE(ui::Keyboard::shared().isVisible());
        const double keyboardTop = ui::Keyboard::shared().frame().y();
        // The search results table is checked as well as the options table, since either may be
        // showing while the user types. The null target converts to the coordinates in which the
        // keyboard's frame is given.
        for (const auto& table : {panel->tableView(), panel->searchTableView()}) {
            gfx::Rect onScreen = table->convertRectTo(table->bounds(), nullptr);
            EXPECT_LE(onScreen.maxY(), keyboardTop + 0.001);
        }
        // The content ends exactly at the keyboard: neither hidden behind it nor leaving a gap
        // above it.
        EXPECT_NEAR(content->convertRectTo(content->bounds(), nullptr).maxY(), keyboardTop, 0.001);
        // Without a beacon module there is no monitor to pause, so nothing may be logged.
        EXPECT_EQ(services->take("stop"),
                  beacons ? std::vector<std::string>{"stopBeaconMonitoring"} : std::vector<std::string>{});

        panel->searchBar()->resignFirstResponder();
        driver.wait(0.5);
        // The full height has to come back, and monitoring has to start again, once the field
        // gives up the keyboard.
        EXPECT_EQ(content->frame(), panel->view()->bounds());
        EXPECT_EQ(services->take("start"),
                  beacons ? std::vector<std::string>{"startBeaconMonitoring"} : std::vector<std::string>{});
        // Ends this round with the panel closed, as the loop goes on to build a new stack of
        // screens.
        list->options.closeOptionsPanel();
        driver.wait(0.35);
    }
}

TEST_F(HVOptionsPanelTest, GoldenPanelOverAList) {
    // A store of its own with ten fixed names keeps the picture independent of the sample event's
    // data.
    auto own = store::Coordinator::create(eventModel());
    ASSERT_TRUE(own->addInMemoryStore());
    auto small = store::Context::create(own, store::Context::Type::Main);
    int id = 1;
    for (const char* name : {"Atelier Nord", "Axe Robotics", "Bois & Fils", "Brique Lab", "Cobalt Motors",
                             "Cuivre et Co", "Delta Kits", "Dune Solar", "Elan Textile", "Fjord Foods"}) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*small);
        exhibitor->setId(fnd::Value(id++));
        exhibitor->setName(fnd::Value(name));
    }
    // Saved before the list is shown, so that the list finds all ten when it loads.
    ASSERT_TRUE(small->save());

    auto menu = std::make_shared<HVViewController>();
    nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto list = std::make_shared<ListScreen>();
    // Replaces the context the list would otherwise use, and does so before the push, after which
    // the list loads its rows.
    list->setManagedObjectContext(small);
    list->options.addSortingOptions({"By name", "By stand"}, {}, [] {});
    auto favourites = list->options.addFilteringOption("Favourites only", nullptr, [] {});
    // A disabled option with a subtitle brings the dimmed and the taller kind of row into the
    // picture, beside the check mark of "By name" and the unfolded group.
    favourites->setEnabled(false);
    favourites->setSubTitle("Mark exhibitors as favourites first");
    auto halls = std::make_shared<HVOptionGroup>("Halls");
    for (const char* hall : {"Hall A", "Hall B"})
        halls->addOption(std::make_shared<HVOption>(hall));
    list->options.customOptions()->options().push_back(halls);
    nav->pushViewController(list, false);
    driver.wait(0.5);
    auto panel = openPanel(*list);
    ASSERT_TRUE(panel);
    tapOption(*panel, halls);
    // The unfolding and its scrolling have to be finished, or the picture would catch a moment in
    // the middle of the animation.
    driver.wait(0.5);
    // The path starts from the source directory given at build time, so the test finds its picture
    // from whatever directory it is run.
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "HVOptionsPanelTest", "options-panel-portrait"));
}
