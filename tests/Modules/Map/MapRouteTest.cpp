// The map screen's route workflow over the demo event: what a tap on a booth, a point of interest or a pin
// does, the card and its rows, the chooser of a booth that stands for other maps, the route panel and
// options, the flags of a route across the two halls, and the points-of-interest menu.
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOILink.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVOption.h"
#include "Modules/Map/FanloMenu.h"
#include "Modules/Map/FanloMenuItem.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapPathViewController.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVMapWaypointView.h"
#include "Modules/Map/HVMapWaypointViewController.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Map/MapScreenSupport.h"
#include "tests/Modules/Map/RouteSearchSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>

namespace {

// Drives the map screen in two ways: by real taps on the window, and by calling the handlers that
// the map view would call for a scene object. The helpers lead from a booth or point of the store
// to its object in the scene, and wait until cards, route searches and frames have come to rest.
class MapRouteTest : public MapScreenFixture {
protected:
    std::shared_ptr<HVMapViewController> showMap(int id) {
        auto screen = std::make_shared<HVMapViewController>();
        for (int m : {1, 2, 3})
            screen->addMap(map(m));
        // The map is chosen before the screen is pushed, so it opens on that map rather than
        // changing to it in sight.
        screen->setCurrentMap(map(id));
        return push(screen);
    }
    // Compares by identity with the scene being shown. A booth of a map that is not on show gives
    // null, so the right map has to be current before the result is used.
    static std::shared_ptr<HVMapBoothGL> boothGL(HVMapViewController& screen,
                                                 const std::shared_ptr<HVMapBooth>& b) {
        for (const auto& gl : screen.mapGLView()->scene().boothsGL())
            if (gl->waypoint() == b)
                return gl;
        return nullptr;
    }
    static std::shared_ptr<HVMapPOIGL> poiGL(HVMapViewController& screen,
                                             const std::shared_ptr<HVMapPOI>& p) {
        for (const auto& gl : screen.mapGLView()->scene().poisGL())
            if (gl->waypoint() == p)
                return gl;
        return nullptr;
    }
    // A tap on the screen over the middle of the booth's label box.
    void tapBooth(HVMapViewController& screen, const std::shared_ptr<HVMapBooth>& b) {
        auto view = screen.mapGLView();
        const gfx::Point centre = b->waypointPosition();
        // The plan fills the screen: the booth is brought into sight first.
        view->redrawZone({centre, gfx::Size{}}, 75);
        settleMap(screen);
        // The label lies on top of the walls, so the point is projected at wallHeight; the same
        // point on the floor may appear elsewhere on the screen.
        const _HVVector3 s = view->camera().screenVectorfromWorldVector(
            HVVector3Make(float(centre.x), float(centre.y), float(view->wallHeight())));
        // The projection gives a point within the view, while the driver taps on the window, hence
        // the conversion.
        driver.tap(view->convertPointTo({s.x, s.y}, nullptr));
        driver.wait(0.5);
    }
    // Reads section 0 alone, through the data source, so rows outside the visible part of the card
    // count too.
    std::vector<std::string> rowTexts(ui::TableView& table) {
        std::vector<std::string> texts;
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (auto cell = table.dataSource()->cellForRowAtIndexPath(table, {0, row}))
                texts.push_back(cell->textLabel().text());
        return texts;
    }
    // The exhibitor belongs to no booth until the caller adds it, and it is not saved here.
    std::shared_ptr<HVExhibitor> newExhibitor(const std::string& name, bool highlighted = false) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
        exhibitor->setName(name);
        exhibitor->setHighlightedValue(highlighted);
        return exhibitor;
    }
    // The route's searches on every map, and the frames that show them.
    void settleRoute(HVMapViewController& screen) {
        settleRouteSearches(driver, *screen.mapGLView());
        settleMap(screen);
    }
};

TEST_F(MapRouteTest, ABoothOpensItsCardWithItsExhibitorsByNameScrollingAfterFourAndAHalfRows) {
    auto screen = showMap(1);
    auto first = booth(1, "1-1");
    ASSERT_TRUE(first);
    services->log.clear();
    tapBooth(*screen, first);
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page 1-1 6 Stand"});
    auto card = screen->waypointView();
    ASSERT_TRUE(card);
    EXPECT_EQ(card, screen->waypointViewPF()) << "the halls have path finding";
    EXPECT_TRUE(card->superview());
    EXPECT_EQ(card->title().text(), "1-1");
    const double row = card->tableView().rowHeight();
    // The card grows with its list: the base height plus one row for the booth's single exhibitor.
    EXPECT_DOUBLE_EQ(card->frame().height(), HVMapViewController::kWaypointViewHeightPF + row);
    EXPECT_EQ(rowTexts(card->tableView()), std::vector<std::string>{first->exhibitors().front()->name()});

    // Six exhibitors on another booth: by name, four and a half rows high, the rest scrolled to.
    auto crowded = booth(1, "1-2");
    // Five names added to the one the booth already has make six, more than the card shows at
    // once.
    for (const char* name : {"Zeta", "alpha", "Mu", "Beta", "Omega"})
        crowded->addExhibitorsObject(newExhibitor(name));
    screen->didSelectBoothGL(boothGL(*screen, crowded));
    driver.wait(0.2);
    // 0.2 seconds into the change the old card must either have been taken off or be partly faded;
    // a card that just swapped its contents would fail here.
    EXPECT_FALSE(card->superview() && card->presentation().opacity > 0.99) << "the old card flips out";
    driver.wait(0.7);
    EXPECT_EQ(card->title().text(), "1-2");
    EXPECT_EQ(screen->exhibitors().size(), 6u);
    auto names = rowTexts(card->tableView());
    // The comparison is by character, so "alpha" has to come after "Zeta". The waypoint's own
    // screen differs: it sorts its list ignoring case.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "by name";
    // Six rows are limited to four and a half; the row cut in half shows that there is more to
    // scroll to. The content is therefore taller than the table.
    EXPECT_DOUBLE_EQ(card->frame().height(), HVMapViewController::kWaypointViewHeightPF + 4.5 * row);
    EXPECT_GT(card->tableView().contentSize().height, card->tableView().bounds().height());
    EXPECT_FALSE(card->tableView().isHidden());

    // The same booth again keeps the card as it is.
    const auto selected = screen->waypointGL();
    screen->didSelectBoothGL(boothGL(*screen, crowded));
    EXPECT_EQ(screen->waypointGL(), selected);
    EXPECT_DOUBLE_EQ(card->presentation().opacity, 1);
    // The card was left alone the second time, yet the page was reported for both selections.
    EXPECT_EQ(services->take("page"), (std::vector<std::string>{"page 1-2 6 Stand", "page 1-2 6 Stand"}));

    // A booth row opens the exhibitor's card; the card's title opens the waypoint's own screen.
    std::vector<store::ObjectPtr> carded;
    // Stands in for the exhibitor's card and notes which exhibitor it was asked for.
    HVScreenRegistry::shared()->install<HVCardSlot>("HVExhibitor", [&](const HVCardRequest& request) {
        carded.push_back(request.item);
        return std::make_shared<HVViewController>();
    });
    card->tableView().tableDelegate()->didSelectRowAtIndexPath(card->tableView(), {0, 0});
    driver.settle();
    // Taken out again at once, because the block refers to the local list, which ends with this
    // test.
    HVScreenRegistry::shared()->install<HVCardSlot>("HVExhibitor", {});
    // Row 0 must open the first of the screen's exhibitors: the rows and that list share one
    // order.
    EXPECT_EQ(carded, std::vector<store::ObjectPtr>{screen->exhibitors().front()});
    EXPECT_NE(nav->topViewController(), screen) << "the exhibitor card is pushed";
    // Back to the map screen, so that the title is tapped from where the card is shown.
    nav->popViewController(false);
    driver.settle();
    card->onTitleTap();
    driver.wait(0.5);
    auto own = std::dynamic_pointer_cast<HVMapWaypointViewController>(nav->topViewController());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->waypoint(), crowded);
}

TEST_F(MapRouteTest, APointOfInterestShowsItsLinkedMapsAndOneWithoutLinksTheBaseHeight) {
    auto screen = showMap(1);
    auto cafe = poi(1, 101);
    ASSERT_TRUE(poiGL(*screen, cafe));
    services->log.clear();
    screen->mapGLView()->onSelectPOIGL(poiGL(*screen, cafe));
    driver.wait(0.5);
    auto card = screen->waypointView();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title().text(), "Café");
    // A point without links has no rows to add, so the card keeps its base height and hides its
    // table.
    EXPECT_DOUBLE_EQ(card->frame().height(), HVMapViewController::kWaypointViewHeightPF);
    EXPECT_TRUE(card->tableView().isHidden());
    EXPECT_TRUE(services->take("page").empty()) << "no analytics for a point of interest";

    // The stairs lead to the second hall, linked there twice (a longer way too): one row, which shows it.
    auto stairs = poi(1, 150);
    ASSERT_EQ(stairs->links().size(), 1u);
    // A second link between the same two points, different only in its distance. Rows stand for
    // maps and not for links, so the list must not grow.
    auto again = HVMapPOILink::insertInManagedObjectContext(*context);
    again->setPoiSrc(stairs);
    again->setPoiDst(stairs->links().front()->poiDst());
    again->setDistanceValue(40);
    screen->mapGLView()->onSelectPOIGL(poiGL(*screen, stairs));
    driver.wait(1);
    EXPECT_EQ(rowTexts(card->tableView()), std::vector<std::string>{"Show Hall 2"});
    EXPECT_DOUBLE_EQ(card->frame().height(),
                     HVMapViewController::kWaypointViewHeightPF + card->tableView().rowHeight());
    // Choosing the row changes the map within the same screen instead of opening another one.
    card->tableView().tableDelegate()->didSelectRowAtIndexPath(card->tableView(), {0, 0});
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(2));
    EXPECT_FALSE(screen->waypointGL()) << "a display closes the card";
}

TEST_F(MapRouteTest, ABoothStandingForSeveralMapsOffersOneButtonPerMap) {
    auto screen = showMap(2);
    auto shuttle = booth(2, "Shuttle");
    ASSERT_TRUE(shuttle);
    EXPECT_EQ(shuttle->mapIds(), (std::vector<std::int64_t>{1, 3}));
    // Cancelling changes nothing.
    screen->didSelectBoothGL(boothGL(*screen, shuttle));
    driver.settle();
    ASSERT_TRUE(screen->mapsSheet());
    // Two maps and the cancel button. The maps follow at 1 and 2 in the order of mapIds, so the
    // map at index i of that list has button i + 1.
    EXPECT_EQ(screen->mapsSheet()->numberOfButtons(), 3);
    EXPECT_EQ(screen->mapsSheet()->buttonTitleAtIndex(1), "Hall 1");
    EXPECT_EQ(screen->mapsSheet()->buttonTitleAtIndex(2), "Outdoor area");
    EXPECT_FALSE(screen->waypointView() && screen->waypointView()->superview()) << "no card for it";
    // Cancelling closes the sheet, and the booth has to be selected again below to get a new one.
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();
    EXPECT_EQ(screen->currentMap(), map(2));
    // Choosing the last shows it.
    screen->didSelectBoothGL(boothGL(*screen, shuttle));
    driver.settle();
    ASSERT_TRUE(driver.tap("Outdoor area"));
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(3));
    // The ids kept for the sheet are dropped once a choice is made, so they cannot affect the next
    // booth.
    EXPECT_FALSE(screen->mapsIdsFromSelectedBooth());
}

TEST_F(MapRouteTest, AMapWithoutPathFindingHasNoRouteGroupAndTheShortCard) {
    auto screen = showMap(3);
    // The route group is left out altogether on such a map, not merely disabled, and so its start
    // option does not exist either.
    EXPECT_FALSE(screen->options.optionsDictionary()->count("pathFindingOptions"));
    EXPECT_FALSE(screen->setStartOption());
    auto cafe = poiGL(*screen, poi(3, 301));
    ASSERT_TRUE(cafe);
    screen->didSelectPOIGL(cafe);
    driver.wait(0.5);
    // The screen has two cards and picks by the map: this one is shorter and lacks the toolbar
    // with the buttons for start and end.
    EXPECT_EQ(screen->waypointView(), screen->waypointViewNoPF());
    EXPECT_DOUBLE_EQ(screen->waypointView()->frame().height(), HVMapViewController::kWaypointViewHeightNoPF);
    EXPECT_FALSE(screen->waypointViewNoPF()->toolbar());
    // A map with path finding has the group, in the order start, end, reset.
    screen->setCurrentMap(map(1));
    settleMap(*screen);
    auto group = screen->options.optionsDictionary()->at("pathFindingOptions");
    EXPECT_EQ(group->title(), "Route");
    EXPECT_EQ(group->priority(), 60u);
    ASSERT_EQ(group->options().size(), 3u);
    EXPECT_EQ(group->options()[2]->title(), "Reset route");
    // Present but disabled while no end of a route is set.
    EXPECT_FALSE(screen->clearPathOption()->isEnabled());
}

TEST_F(MapRouteTest, PinsRunTheirTouchBlockAndTheMenuShowsAndHidesAKindOfPoint) {
    auto opened = std::make_shared<HVViewController>();
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1("Meeting point");
    pin->setPosition({600, 1400});
    // The block returns the screen to open, and the map screen pushes it. The kiosk's own pin
    // leads nowhere, so selecting it only marks it.
    pin->onTouchBlock = [opened] { return opened; };
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMapPin(pin, map(1));
    push(screen);
    std::shared_ptr<HVMapPinGL> kiosk, meeting;
    // The scene holds the map's own pin next to the added one: whichever is not ours is taken as
    // the kiosk.
    for (const auto& gl : screen->mapGLView()->scene().pinsGL())
        (gl->pin() == pin ? meeting : kiosk) = gl;
    ASSERT_TRUE(kiosk && meeting);
    screen->mapGLView()->onSelectPinGL(kiosk);
    driver.settle();
    EXPECT_EQ(screen->selectedPinGL(), kiosk);
    EXPECT_EQ(nav->topViewController(), screen) << "the kiosk pin opens nothing";
    screen->mapGLView()->onSelectPinGL(meeting);
    driver.settle();
    EXPECT_EQ(nav->topViewController(), opened);
    nav->popViewController(false);
    driver.settle();

    // The points-of-interest menu: open, its turned button and its items, even where they overshoot on
    // their way out, lie whole on the screen below the bar.
    ASSERT_TRUE(screen->poisMenu());
    EXPECT_TRUE(screen->poisMenu()->superview());
    FanloMenu& menu = *screen->poisMenu();
    // Opened first, as the button is turned and the items lie at their outer places only while the
    // menu is expanded.
    menu.setExpanding(true);
    const gfx::Rect screenArea = driver.mainWindow().bounds();
    const double barBottom = nav->navigationBar().frame().maxY();
    // Converts a rectangle from the menu to the window, then asks that it lie within the window's
    // edges and not reach under the navigation bar.
    auto onScreen = [&](const gfx::Rect& inMenu) {
        const gfx::Rect r = menu.convertRectTo(inMenu, nullptr);
        return r.minX() >= screenArea.minX() && r.maxX() <= screenArea.maxX() && r.minY() >= barBottom &&
               r.maxY() <= screenArea.maxY();
    };
    EXPECT_TRUE(onScreen(menu.addButton()->frame())) << "the button, turned";
    ASSERT_FALSE(menu.menusArray().empty());
    for (const auto& item : menu.menusArray())
        for (gfx::Point at : {item->endPoint, item->farPoint}) {
            const gfx::Size size = item->bounds().size;
            // The points are centres, so half the size is taken off to get the corner: an item 40
            // wide at x = 100 covers 80 to 120.
            EXPECT_TRUE(onScreen({at.x - size.width / 2, at.y - size.height / 2, size.width, size.height}))
                << at.x << ", " << at.y;
        }
    menu.setExpanding(false);
    settleMap(*screen);

    // A kind shown, then hidden again.
    auto view = screen->mapGLView();
    // Counts the points of the first kind that can be seen; each comparison adds 1 or 0.
    auto cafes = [&] {
        long shown = 0;
        for (const auto& gl : view->scene().poisGL())
            shown += gl->poi()->type() == view->scene().poisTypes()[0] && !gl->hidden();
        return shown;
    };
    const long before = cafes();
    // Item 0 of the menu stands for the first of the scene's kinds, the one counted above.
    screen->fanloMenuDidSelectIndex(*screen->poisMenu(), 0);
    EXPECT_GT(cafes(), 0);
    screen->fanloMenuDidDeselectIndex(*screen->poisMenu(), 0);
    EXPECT_EQ(cafes(), 0);
    (void)before;
}

TEST_F(MapRouteTest, ARouteAcrossTheTwoHallsLeadsFromMapToMapByItsFlags) {
    auto screen = showMap(1);
    auto start = booth(1, "1-3");
    auto dest = booth(2, "2-5");
    ASSERT_TRUE(start && dest);
    // The start from the first hall's card.
    screen->didSelectBoothGL(boothGL(*screen, start));
    driver.wait(0.5);
    // Tapped on the card, which also closes it and opens the route panel. The panel shows the
    // missing end as "End".
    ASSERT_TRUE(driver.tap("Start"));
    driver.wait(0.5);
    EXPECT_EQ(mapModule->startPF(), start);
    EXPECT_FALSE(screen->waypointGL());
    ASSERT_TRUE(screen->pathView()->superview()) << "the route panel opens";
    EXPECT_EQ(screen->pathViewStartButton()->titleForState(ui::ControlStateNormal), "Hall 1 / 1-3");
    EXPECT_EQ(screen->pathViewDestButton()->titleForState(ui::ControlStateNormal), "End");
    // One end is enough for the reset to be offered.
    EXPECT_TRUE(screen->clearPathOption()->isEnabled());
    // The destination from the second hall's card.
    screen->setCurrentMap(map(2));
    settleMap(*screen);
    services->log.clear();
    screen->didSelectBoothGL(boothGL(*screen, dest));
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("End"));
    // With the second end set the route is searched for on each map it crosses, so waiting for the
    // card alone would not do.
    settleRoute(*screen);
    // The route is reported once, under the name of its destination.
    EXPECT_EQ(services->take("stat PF"), std::vector<std::string>{"stat PF 2-5"});
    ASSERT_GE(mapModule->waypointsPF().size(), 4u) << "start, the stairs of both halls, destination";
    // The destination was chosen on the second hall, so the screen has changed back on its own to
    // begin at the start.
    EXPECT_EQ(screen->currentMap(), map(1)) << "the start's map is shown";
    auto view = screen->mapGLView();
    ASSERT_TRUE(view->scene().startWaypointIndicatorGL());
    ASSERT_TRUE(view->scene().destWaypointIndicatorGL());
    // On a map that the route only passes through, the destination flag marks the way out, here
    // the stairs, and carries the image for going on.
    EXPECT_EQ(view->scene().destWaypointIndicatorGL()->image(), view->scene().nextFlagImage())
        << "the exit towards the next map";
    ASSERT_TRUE(view->scene().destWaypointIndicatorGL()->onTouchBlock);
    EXPECT_TRUE(view->path()) << "the ribbon from the start to the stairs";

    // The flag shows the second hall, entered by the stairs with a flag back, and the ribbon to the end.
    view->scene().destWaypointIndicatorGL()->onTouchBlock();
    settleRoute(*screen);
    EXPECT_EQ(screen->currentMap(), map(2));
    // Fetched again, since the screen now shows another map. On this one the start is the stairs,
    // with the flag back, and the end is the real destination.
    view = screen->mapGLView();
    ASSERT_TRUE(view->scene().startWaypointIndicatorGL());
    EXPECT_EQ(view->scene().startWaypointIndicatorGL()->image(), view->scene().prevFlagImage());
    EXPECT_EQ(view->destWaypoint(), dest);
    EXPECT_TRUE(view->path());

    // Clearing the route disables its reset and removes every flag.
    screen->clearPath();
    settleRoute(*screen);
    EXPECT_FALSE(screen->clearPathOption()->isEnabled());
    EXPECT_FALSE(view->startWaypoint());
    EXPECT_FALSE(view->destWaypoint());
    EXPECT_FALSE(view->scene().startWaypointIndicatorGL());
    EXPECT_FALSE(view->scene().destWaypointIndicatorGL());
}

// The route across the first hall, cell by cell, keeps to the aisles: no cell of the ribbon's path lies in a
// booth other than its two ends.
TEST_F(MapRouteTest, TheRouteBetweenBooths34And97OfTheFirstHallKeepsToTheAisles) {
    auto screen = showMap(1);
    auto start = booth(1, "1-34");
    auto dest = booth(1, "1-97");
    ASSERT_TRUE(start && dest);
    // Sets both ends from their cards, the start first. The button's text is what tells which end
    // the booth becomes.
    for (const auto& [end, button] : {std::pair{start, "Start"}, std::pair{dest, "End"}}) {
        screen->didSelectBoothGL(boothGL(*screen, end));
        driver.wait(0.5);
        ASSERT_TRUE(driver.tap(button));
        driver.wait(0.5);
    }
    settleRoute(*screen);
    auto view = screen->mapGLView();
    ASSERT_TRUE(view->scene().pathGL() && view->scene().pathGL()->path());
    // Gives the origin and scale of the search grid over the map, needed below to turn cells back
    // into places on the plan.
    const auto frame = HVPathFindingFrame::of(*map(1));
    ASSERT_TRUE(frame);
    const std::vector<gfx::Point>& cells = *view->scene().pathGL()->path();
    ASSERT_GT(cells.size(), 2u);
    std::vector<std::string> crossed;
    // Takes the path in pairs of neighbouring corners. Writing i + 1 < size avoids subtracting
    // from an unsigned size.
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        // Every cell along the run from one corner to the next, at its centre on the map.
        const gfx::Point a = cells[i], b = cells[i + 1];
        // The longer side of the run in cells, so that no step moves more than one cell. From (2,
        // 3) to (2, 7) there are 4 steps, and k from 0 to 4 visits rows 3 to 7.
        const int steps = int(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)));
        for (int k = 0; k <= steps; ++k) {
            // Two equal corners give 0 steps; t is then 0 instead of a division by zero, and the
            // one cell is still checked.
            const double t = steps ? double(k) / steps : 0;
            const gfx::Point cell{std::round(a.x + (b.x - a.x) * t), std::round(a.y + (b.y - a.y) * t)};
            // Adding 0.5 takes the middle of the cell before scaling back: with origin 0 and scale
            // 0.5, cell 3 lies at 3.5 / 0.5 = 7 on the map.
            const gfx::Point onMap{frame->originX + (cell.x + 0.5) / frame->scale,
                                   frame->originY + (cell.y + 0.5) / frame->scale};
            // The two ends are left out because the route begins and ends in them. A corner
            // belongs to two runs, so a booth hit there is listed twice.
            for (const auto& other : map(1)->booths()->booths())
                if (other != start && other != dest && other->containsPoint(onMap))
                    crossed.push_back(other->name() + " at cell " + std::to_string(int(cell.x)) + ", " +
                                      std::to_string(int(cell.y)));
        }
    }
    // The message is put together only when the check fails, and then the list has a first entry
    // to show.
    EXPECT_TRUE(crossed.empty()) << crossed.size() << " cells in booths, first " << crossed.front();
    // The view has framed the route: both ends in sight above the panel, and the ribbon no wider than the
    // aisles of 30 map units it runs along.
    const gfx::Rect area = view->camera().visibleArea();
    EXPECT_LT(area.maxY(), view->bounds().maxY()) << "the panel is left out";
    for (const auto& end : {start, dest}) {
        const gfx::Point p = end->waypointPosition();
        // Projected at height 0, on the floor, unlike the label boxes tapped elsewhere.
        const _HVVector3 s = view->camera().screenVectorfromWorldVector(HVVector3Make(float(p.x), float(p.y), 0));
        EXPECT_TRUE(area.contains({s.x, s.y})) << end->name() << " at " << s.x << ", " << s.y;
    }
    // The half width is in grid cells: doubled for the whole ribbon, then divided by the scale for
    // map units. A half width of 2 at scale 0.25 would make 16.
    const double ribbonWidth = 2 * view->scene().pathGL()->halfWidth() / frame->scale;
    EXPECT_LT(ribbonWidth, 30) << "map units, at a scale of " << view->camera().eye()->scale();
    // The route as the map draws it, from booth 1-34 near the top right to booth 1-97 at the bottom left.
    const std::filesystem::path golden =
        std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "route-1-34-to-1-97"));
}

TEST_F(MapRouteTest, EndsWithoutAChainBetweenThemGiveTheAlertAndNoFlag) {
    auto screen = showMap(1);
    // The ends are set on the module and not through cards; the open screen has to notice them and
    // search by itself.
    mapModule->setStartPF(booth(1, "1-3"));
    // A point on the outdoor map, which has no path finding, so no chain of waypoints can reach it
    // from the hall.
    mapModule->setDestPF(poi(3, 301));
    settleRoute(*screen);
    EXPECT_TRUE(driver.find("No route was found between these two places."));
    EXPECT_TRUE(mapModule->waypointsPF().empty());
    EXPECT_FALSE(screen->mapGLView()->scene().startWaypointIndicatorGL());
    EXPECT_FALSE(screen->mapGLView()->scene().destWaypointIndicatorGL());
    // A route that was not found is not reported as one.
    EXPECT_TRUE(services->take("stat PF").empty());
}

// The route panel on a phone with both ends set.
TEST_F(MapRouteTest, GoldenRoutePanel) {
    auto screen = showMap(1);
    mapModule->setStartPF(booth(1, "1-3"));
    mapModule->setDestPF(booth(1, "1-9"));
    // Setting the ends on the module bypasses the card, whose start button opens the panel
    // elsewhere, so it is opened explicitly.
    screen->openPathView();
    settleRoute(*screen);
    // Time for the panel to come to rest after the route has been drawn, before the picture is
    // compared.
    driver.wait(0.5);
    const std::filesystem::path golden =
        std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "RoutePanel"));
}

} // namespace
