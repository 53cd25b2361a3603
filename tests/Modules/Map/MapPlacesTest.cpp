// The route search, the waypoint card, geolocation fed by the simulated location source, and the maps list,
// over the demo event as a user reaches them.
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapLatLonBox.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Modules/Map/HVMapPathViewController.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointViewController.h"
#include "Modules/Map/HVMapsViewController.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Platform/Device/Location.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Map/MapScreenSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <set>

namespace {

const std::filesystem::path golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

// Adds to the map screen fixture what the tests below share: a log-in that only records who asked
// for it, simulated places and headings, and helpers that open the route search or a screen with
// geolocation. The location source is one shared object, so it is reset before and after each
// test; otherwise a place left by one test would reach the next.
class MapPlacesTest : public MapScreenFixture {
protected:
    void SetUp() override {
        MapScreenFixture::SetUp();
        device::SimulatedLocationSource::shared().reset();
        // Takes the place of the log-in screen. Nothing is shown: the delegate is kept, and a test
        // answers it when it wants the log-in to succeed.
        registry->install<HVAuthenticationSlot>(
            [this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
                logIns.push_back(delegate);
            });
    }
    void TearDown() override {
        // The installed block captures this fixture, so it is replaced by an empty one before the
        // fixture goes away.
        registry->install<HVAuthenticationSlot>({});
        device::SimulatedLocationSource::shared().reset();
        MapScreenFixture::TearDown();
    }

    std::shared_ptr<HVExhibitor> exhibitorNamed(const std::string& name) {
        store::FetchRequest request("HVExhibitor");
        request.predicate = store::Predicate::format("name == %@", fnd::Value(name));
        auto found = context->fetch(request);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVExhibitor>(found.front());
    }
    // Asks the data source for its cells rather than the table for its visible ones, so rows
    // scrolled out of sight are included. Sections are joined in order, hence an index in the
    // result equals a row number only within section 0.
    std::vector<std::string> rowTexts(ui::TableView& table) {
        std::vector<std::string> texts;
        auto source = table.dataSource();
        for (int section = 0; section < source->numberOfSectionsInTableView(table); ++section)
            for (int row = 0; row < source->numberOfRowsInSection(table, section); ++row)
                texts.push_back(source->cellForRowAtIndexPath(table, {section, row})->textLabel().text());
        return texts;
    }
    // The route search pushed over a map screen, its first search done.
    std::shared_ptr<HVMapPathViewController> openSearch(std::uint64_t mode) {
        auto screen = std::make_shared<HVMapViewController>();
        screen->addMap(map(1));
        push(screen);
        // Mode 0 edits the start, any other value the destination. Both go through the map screen,
        // as the search has to be pushed by it.
        mode == 0 ? screen->editStart() : screen->editDest();
        driver.settle();
        // The cast gives null when something other than a route search is on top; the wait is then
        // skipped and the caller gets the null.
        auto search = std::dynamic_pointer_cast<HVMapPathViewController>(nav->topViewController());
        if (search)
            waitForSearch(*search);
        return search;
    }
    // Has to follow each change of the search text before the results are read: the searches are
    // waited for first, then the driver settles so that the screen has taken them in.
    void waitForSearch(HVMapPathViewController& search) {
        search.waitForSearches();
        driver.settle();
    }
    // Works out the expected result of a search from the store, without the search itself:
    // exhibitors sorted by name, less those without a booth and those that keep turns down.
    std::vector<store::ObjectID> exhibitorsWithBooths(const std::function<bool(HVExhibitor&)>& keep = {}) {
        store::FetchRequest request("HVExhibitor");
        request.sortDescriptors = {store::SortDescriptor("name")};
        std::vector<store::ObjectID> ids;
        for (const auto& object : context->fetch(request)) {
            auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(object);
            // The test of keep comes before its call, because calling an empty std::function
            // throws. Without a filter, having a booth is enough.
            if (!exhibitor->booths().empty() && (!keep || keep(*exhibitor)))
                ids.push_back(exhibitor->objectID());
        }
        return ids;
    }

    // Geolocation: a place, and the updates it brings delivered.
    void feed(double latitude, double longitude) {
        device::SimulatedLocationSource::shared().deliverLocation(latitude, longitude);
        driver.settle();
        driver.settle();
    }
    void feedHeading(double degrees) {
        device::SimulatedLocationSource::shared().deliverHeading(degrees);
        driver.settle();
    }
    // Puts three maps on one screen so that a position can switch between them. Maps 1 and 2 can
    // be located on; map 3 has no geographic frame.
    std::shared_ptr<HVMapViewController> geolocScreen() {
        auto screen = std::make_shared<HVMapViewController>();
        for (int m : {1, 2, 3})
            screen->addMap(map(m));
        return push(screen);
    }
    // Looks the button up at each tap and hits its centre on the screen, as a finger would. The
    // assertion leaves only this helper, not the calling test, when there is no button.
    void tapGeoloc(HVMapViewController& screen) {
        ASSERT_TRUE(screen.geolocButton());
        driver.tap(driver.screenCenter(*screen.geolocButton()));
        driver.settle();
    }

    // The delegates in the order in which a log-in was asked for, so the size tells how often that
    // happened. They are weak: the list does not keep a closed screen alive, and each has to be
    // locked before use.
    std::vector<std::weak_ptr<HVAuthenticationViewControllerDelegate>> logIns;
};

// MARK: Route search

TEST_F(MapPlacesTest, TheSearchListsExhibitorsWithABoothByNameAndMatchesMapTitles) {
    auto search = openSearch(0);
    ASSERT_TRUE(search);
    auto all = exhibitorsWithBooths();
    ASSERT_GT(all.size(), 100u);
    // The search returns at most kFetchLimit exhibitors. Both lists are sorted by name, so cutting
    // the expected one to that length leaves the same first entries.
    if (all.size() > HVMapPathViewController::kFetchLimit)
        all.resize(HVMapPathViewController::kFetchLimit);
    EXPECT_EQ(search->exhibitorsIds(), all);

    // A map's title: every exhibitor with a booth on that map.
    search->searchText("hall 2");
    waitForSearch(*search);
    // Built from map(2), the map titled "Hall 2". This list is not cut to the fetch limit, so the
    // equality below also relies on the hall having no more exhibitors than that.
    auto onHall3 = exhibitorsWithBooths([&](HVExhibitor& exhibitor) {
        for (const auto& b : exhibitor.booths())
            if (b->waypointMap() == map(2))
                return true;
        return false;
    });
    EXPECT_EQ(search->exhibitorsIds(), onHall3);
    EXPECT_LT(onHall3.size(), all.size());

    // A booth's name, and a part of a name ignoring case and accents.
    search->searchText("2-5");
    waitForSearch(*search);
    ASSERT_FALSE(search->exhibitorsIds().empty());
    auto first =
        std::dynamic_pointer_cast<HVExhibitor>(context->objectWithID(search->exhibitorsIds().front()));
    // Leaves out the first letter, so the match has to be found inside the name and not only at
    // its beginning: "Northwind" would give "orth". Other names may contain the same letters,
    // which is why the exhibitor must only be among the results.
    search->searchText(first->name().substr(1, 4));
    waitForSearch(*search);
    EXPECT_NE(std::find(search->exhibitorsIds().begin(), search->exhibitorsIds().end(), first->objectID()),
              search->exhibitorsIds().end());
}

TEST_F(MapPlacesTest, AnExhibitorWithThreeBoothsHasOneRowPerBoothByItsMapAndBoothText) {
    // Takes the exhibitor that booth 1-4 already has and adds it to one booth in the other hall
    // and one more in the same hall, deliberately not in the order in which the rows are expected.
    auto exhibitor = booth(1, "1-4")->exhibitors().front();
    booth(2, "2-7")->addExhibitorsObject(exhibitor);
    booth(1, "1-10")->addExhibitorsObject(exhibitor);
    ASSERT_TRUE(context->save());
    auto search = openSearch(1);
    search->searchText(exhibitor->name());
    waitForSearch(*search);
    auto texts = rowTexts(*search->tableView());
    const std::string name = exhibitor->name();
    ASSERT_GE(texts.size(), 3u);
    // Rows go by map, then by booth text compared character by character: "1-10" comes before
    // "1-4" because '1' is less than '4'. Only the first three are compared, since the name
    // searched for may match other exhibitors too.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{name + " / Hall 1 / 1-10", name + " / Hall 1 / 1-4",
                                        name + " / Hall 2 / 2-7"}));
    // Mode 1 sets the destination alone, and the screen goes back.
    auto start = booth(1, "1-1");
    // A start is set beforehand so that the test can tell whether choosing a destination leaves it
    // alone.
    mapModule->setStartPF(start);
    // Section 0, row 2 is the third text checked above, booth 2-7 of the second hall.
    search->tableView()->tableDelegate()->didSelectRowAtIndexPath(*search->tableView(), {0, 2});
    driver.wait(0.5);
    EXPECT_EQ(mapModule->destPF(), booth(2, "2-7"));
    EXPECT_EQ(mapModule->startPF(), start);
    EXPECT_NE(nav->topViewController(), search);
}

TEST_F(MapPlacesTest, TheSearchBarShowsTheCurrentEndAndClearsWhenEditingBegins) {
    mapModule->setStartPF(booth(1, "1-2"));
    auto search = openSearch(0);
    auto bar = search->searchBar();
    EXPECT_EQ(bar->text(), "Hall 1 / 1-2");
    // Narrows the list first, so that the larger count after the tap proves that the filter is
    // gone and not just the text in the bar.
    search->searchText("1-2");
    waitForSearch(*search);
    const auto narrowed = search->exhibitorsIds().size();
    // A real tap in the field, because it is the beginning of editing that clears the text and
    // starts a search without a filter.
    driver.tap(driver.screenCenter(bar->searchField()));
    waitForSearch(*search);
    EXPECT_EQ(bar->text(), "");
    EXPECT_GT(search->exhibitorsIds().size(), narrowed) << "everything again";
    // Mode 0 sets the start alone.
    mapModule->setDestPF(booth(1, "1-8"));
    // Takes the first row of the second section. Which booth that is depends on the demo data, so
    // the check below asks only that the start is no longer 1-2.
    search->tableView()->tableDelegate()->didSelectRowAtIndexPath(*search->tableView(), {1, 0});
    driver.wait(0.5);
    EXPECT_EQ(mapModule->destPF(), booth(1, "1-8"));
    EXPECT_NE(mapModule->startPF(), booth(1, "1-2"));

    // Without an end the bar names the one to choose.
    mapModule->setDestPF(nullptr);
    auto dest = openSearch(1);
    EXPECT_EQ(dest->searchBar()->text(), "End");
}

// MARK: Waypoint card

TEST_F(MapPlacesTest, TheWaypointCardBarFollowsTheRouteAndListsHighlightedExhibitorsFirst) {
    auto stand = booth(1, "1-6");
    // Empties the booth of its demo exhibitors, so that the four added below are the whole list
    // and its order can be compared exactly.
    for (auto& exhibitor : stand->exhibitors())
        stand->exhibitorsSet().remove(exhibitor);
    for (auto [name, highlighted] : std::vector<std::pair<const char*, bool>>{
             {"beta", false}, {"Alpha", false}, {"gamma", true}, {"Delta", false}}) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
        exhibitor->setName(name);
        exhibitor->setHighlightedValue(highlighted);
        stand->addExhibitorsObject(exhibitor);
    }
    ASSERT_TRUE(context->save());
    showMenu();
    auto card = std::make_shared<HVMapWaypointViewController>();
    card->setWaypoint(stand);
    nav->pushViewController(card, false);
    driver.settle();
    EXPECT_EQ(card->title(), "1-6");
    // The highlighted "gamma" leads, though it is last by name among the four. The others follow
    // by name ignoring case: a plain comparison of characters would put "Delta" before "beta".
    EXPECT_EQ(rowTexts(*card->tableView()), (std::vector<std::string>{"gamma", "Alpha", "beta", "Delta"}));
    ASSERT_EQ(card->toolbarItems().size(), 5u);
    auto clear = card->clearPathButton();
    ASSERT_TRUE(clear);
    // Neither end of a route is set yet, so there is nothing to clear.
    EXPECT_FALSE(clear->isEnabled());
    // The ends are changed on the module while the card is on show, and the button checked is the
    // one fetched before. The card therefore has to follow the module's changes rather than read
    // the ends once when it opens.
    mapModule->setDestPF(booth(1, "1-1"));
    EXPECT_TRUE(clear->isEnabled()) << "another screen set an end";
    mapModule->setDestPF(nullptr);
    EXPECT_FALSE(clear->isEnabled());
    bool exited = false;
    card->onExit = [&] { exited = true; };
    // Makes the card's booth the start, calls onExit and leaves the card; the wait gives the
    // navigation time to finish before the top screen is read.
    card->defineStart();
    driver.wait(0.5);
    EXPECT_EQ(mapModule->startPF(), stand);
    EXPECT_TRUE(exited);
    EXPECT_NE(nav->topViewController(), card);

    // A point of interest on a map without path finding: no bar.
    auto outdoor = std::make_shared<HVMapWaypointViewController>();
    outdoor->setWaypoint(poi(3, 301));
    nav->pushViewController(outdoor, false);
    driver.settle();
    EXPECT_TRUE(outdoor->toolbarItems().empty());
    EXPECT_TRUE(nav->isToolbarHidden());
}

TEST_F(MapPlacesTest, TheWaypointCardIsNoTallerInAPopoverThanItsRowsAndHeader) {
    showMenu();
    // Booths of 0, 3 and 30 exhibitors: the last one would be taller than the screen's own size.
    for (std::size_t count : {0u, 3u, 30u}) {
        SCOPED_TRACE(count);
        auto stand = booth(1, "1-6");
        // Removes the demo exhibitors in the first round and those of the round before in the
        // later ones, as each round uses the same booth.
        for (auto& exhibitor : stand->exhibitors())
            stand->exhibitorsSet().remove(exhibitor);
        for (std::size_t i = 0; i < count; ++i) {
            auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
            exhibitor->setName("Exhibitor " + std::to_string(i));
            stand->addExhibitorsObject(exhibitor);
        }
        ASSERT_TRUE(context->save());
        auto card = std::make_shared<HVMapWaypointViewController>();
        card->setWaypoint(stand);
        // Read before the card is pushed, while it is still the card's own size. It is the upper
        // limit for the height expected below.
        const gfx::Size before = card->preferredContentSize();
        ASSERT_GT(before.height, 0);
        nav->pushViewController(card, false);
        driver.settle();
        auto table = card->tableView();
        auto header = table->tableHeaderView();
        // The height the content needs. With 3 exhibitors that is three row heights plus the
        // header; with none it is the header alone, or 0 when there is no header.
        const double rows = double(count) * table->rowHeight() + (header ? header->bounds().height() : 0);
        EXPECT_EQ(card->preferredContentSize().width, before.width);
        // The smaller of the two heights wins: few rows shrink the card, while 30 rows leave it at
        // its own size and have to be scrolled. The width stays the same in each case.
        EXPECT_EQ(card->preferredContentSize().height, std::min(before.height, rows));
        nav->popViewController(false);
        driver.settle();
    }
}

TEST_F(MapPlacesTest, TheVisitButtonPlansAndUnplansAfterTheVisitAccountLoggedIn) {
    auto account = event->moduleWithName("visit")->account();
    ASSERT_TRUE(account) << "the demo visit module has an account";
    auto stand = booth(1, "1-3");
    auto exhibitor = stand->exhibitors().front();
    // The test starts from an exhibitor that is not planned; otherwise the first tap would take it
    // out rather than add it.
    ASSERT_FALSE(exhibitor->visit());
    showMenu();
    auto card = std::make_shared<HVMapWaypointViewController>();
    card->setWaypoint(stand);
    nav->pushViewController(card, false);
    driver.settle();
    auto cell =
        std::dynamic_pointer_cast<HVTableViewVisitIconCell>(card->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // Fetches the cell anew for each tap, since a change of the visit may have given the row
    // another cell than the one seen before.
    auto tapVisit = [&] {
        auto row = std::dynamic_pointer_cast<HVTableViewVisitIconCell>(
            card->tableView()->cellForRowAtIndexPath({0, 0}));
        driver.tap(driver.screenCenter(*row->visitButton()));
        driver.wait(0.1);
    };
    // Never logged in: the log-in first, and the exhibitor only after it succeeded.
    tapVisit();
    ASSERT_EQ(logIns.size(), 1u);
    EXPECT_FALSE(exhibitor->visit());
    // Plays the part of the log-in screen and reports success. The visit held back by the first
    // tap is carried out only now.
    logIns.front().lock()->didAuthenticate(nullptr, account);
    driver.wait(0.1);
    EXPECT_TRUE(exhibitor->visit());
    EXPECT_EQ(card->visitBadge.label()->text(), "+1");
    driver.wait(2);
    // Logged in: out at once with -1, in again with +1.
    account->setAuthenticatedValue(true);
    tapVisit();
    EXPECT_FALSE(exhibitor->visit());
    EXPECT_EQ(card->visitBadge.label()->text(), "-1");
    driver.wait(2);
    tapVisit();
    EXPECT_TRUE(exhibitor->visit());
    // Still the one request from the first tap: neither of the two later taps asked for a log-in.
    EXPECT_EQ(logIns.size(), 1u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<HVTableViewVisitIconCell>(card->tableView()->cellForRowAtIndexPath({0, 0}))
            ->visitImageName(),
        "full");
}

TEST_F(MapPlacesTest, APointOfInterestCardOpensTheMapsItLeadsTo) {
    showMenu();
    auto card = std::make_shared<HVMapWaypointViewController>();
    // Point 150 of the first hall is the stairs to the second. In this list the row is the map's
    // title alone, whereas the card on the map screen says "Show Hall 2" for the same link.
    card->setWaypoint(poi(1, 150));
    nav->pushViewController(card, false);
    driver.settle();
    EXPECT_EQ(rowTexts(*card->tableView()), std::vector<std::string>{"Hall 2"});
    ASSERT_TRUE(driver.tap("Hall 2"));
    driver.settle();
    auto screen = topMapScreen();
    ASSERT_TRUE(screen);
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(2));
}

TEST_F(MapPlacesTest, GoldenWaypointCard) {
    event->moduleWithName("visit")->account()->setAuthenticatedValue(true);
    auto stand = booth(1, "1-5");
    // The two are added without removing the exhibitors the booth already has, so the picture
    // depends on the demo data as well as on these names.
    for (const char* name : {"Northwind Audio", "Blue Harbour Labs"}) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
        exhibitor->setName(name);
        stand->addExhibitorsObject(exhibitor);
    }
    ASSERT_TRUE(context->save());
    showMenu();
    auto card = std::make_shared<HVMapWaypointViewController>();
    card->setWaypoint(stand);
    nav->pushViewController(card, false);
    // A longer wait than settling, so that the card is at rest when its picture is compared.
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "WaypointCard"));
}

// MARK: Geolocation

TEST_F(MapPlacesTest, TheGeolocationButtonCyclesThroughItsThreeModes) {
    auto screen = geolocScreen();
    ASSERT_TRUE(screen->geolocButton());
    EXPECT_EQ(screen->geolocButton()->accessibilityLabel(), "location-arrow");
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    // Three taps from off: mode 1 follows the position, mode 2 the heading too, and the third
    // returns to 0. After each tap the map view must have the same mode as the screen, and a
    // location manager exists only while the mode is not 0.
    for (int tap = 0; tap < 3; ++tap) {
        tapGeoloc(*screen);
        seen.emplace_back(screen->geolocMode(), screen->geolocButton()->accessibilityLabel());
        EXPECT_EQ(screen->mapGLView()->geolocMode(), screen->geolocMode());
        EXPECT_EQ(bool(screen->locationManager()), screen->geolocMode() != 0);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{
                        {1, "location-arrow-full"}, {2, "geolocOnHeading"}, {0, "location-arrow"}}));
    // A map without a geographic frame has no button.
    screen->setCurrentMap(map(3));
    settleMap(*screen);
    EXPECT_FALSE(screen->geolocButton());
}

TEST_F(MapPlacesTest, PositionsReachTheMapViewAndAnotherMapOfTheScreenIsShownWhenEntered) {
    auto screen = geolocScreen();
    tapGeoloc(*screen);
    // Positions arrive as fractions of the map's box, with y growing southwards. The first hall
    // runs from 48.8330 down over 0.0020 degrees, so 48.8320 is 0.0010 / 0.0020 = 0.5, the middle.
    feed(48.8320, 2.2875);
    auto position = screen->mapGLView()->userPosition();
    EXPECT_NEAR(position.x, 0.5, 1e-6);
    EXPECT_NEAR(position.y, 0.5, 1e-6);
    // Into the second hall: its map, the mode and its image kept, and the next place on its view.
    feed(48.8300, 2.2875);
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(2));
    EXPECT_EQ(screen->geolocMode(), 1u);
    EXPECT_EQ(screen->geolocButton()->accessibilityLabel(), "location-arrow-full");
    // The mode was kept because this change of map came from a position. The flag must be down
    // again afterwards, or a later change through the chooser could keep the mode as well.
    EXPECT_FALSE(screen->doNotResetGeolocMode());
    // A quarter of the way down fits a box as tall as the first hall's that begins where that one
    // ends, at 48.8310: 0.0005 / 0.0020 = 0.25.
    feed(48.8305, 2.2875);
    EXPECT_NEAR(screen->mapGLView()->userPosition().y, 0.25, 1e-6);
    // A place outside every map is still handed over.
    feed(48.8200, 2.2875);
    EXPECT_EQ(screen->currentMap(), map(2));
    EXPECT_GT(screen->mapGLView()->userPosition().y, 1);
    // The first hall's northern edge counts as inside it.
    feed(48.8330, 2.2875);
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(1));
}

// The first hall's kiosk says "You are here": while the visitor's dot shows, the callout stands on the dot
// rather than apart from it, and it goes back to the kiosk when geolocation ends.
TEST_F(MapPlacesTest, YouAreHereStandsOnTheVisitorsDotWhileItShows) {
    auto screen = geolocScreen();
    auto view = screen->mapGLView();
    ASSERT_TRUE(screen->kioskPin());
    // The resting place of the callout, copied before geolocation moves it, to compare with during
    // and after.
    const gfx::Point kiosk = screen->kioskPin()->position();
    // Finds the callout by its pin and gives the place on the screen where it is really drawn: the
    // translation part of its matrix, projected by the camera. Empty when the scene has no callout
    // for the pin.
    auto tipOnScreen = [&]() -> std::optional<gfx::Point> {
        std::optional<gfx::Point> tip;
        for (const auto& gl : view->scene().pinsGL())
            if (gl->pin() == screen->kioskPin()) {
                // Reached for each match, so it fails at the second one: the callout must be
                // moved, not drawn once at the kiosk and again at the dot.
                EXPECT_FALSE(tip) << "one callout";
                const _HVMatrix4& m = gl->matrix();
                const _HVVector3 s = view->camera().screenVectorfromWorldVector(HVVector3Make(m.m30, m.m31, m.m32));
                tip = gfx::Point{s.x, s.y};
            }
        return tip;
    };
    tapGeoloc(*screen);
    // Away from the middle of the hall, which is at 48.8320, 2.2875.
    feed(48.8325, 2.2880);
    settleMap(*screen);
    ASSERT_FALSE(view->userPositionGL()->hidden());
    // Projected after the map has settled and by the same camera as the callout, so the two can be
    // compared on the screen to within half a unit.
    const _HVVector3 dot = view->camera().screenVectorfromWorldVector(view->userPositionMap());
    auto tip = tipOnScreen();
    ASSERT_TRUE(tip);
    EXPECT_NEAR(tip->x, dot.x, 0.5);
    EXPECT_NEAR(tip->y, dot.y, 0.5);
    EXPECT_NE(screen->kioskPin()->position(), kiosk);

    // Off: the dot is gone and the callout is back on the kiosk.
    tapGeoloc(*screen);
    tapGeoloc(*screen);
    ASSERT_EQ(screen->geolocMode(), 0u);
    settleMap(*screen);
    EXPECT_EQ(screen->kioskPin()->position(), kiosk);
    tip = tipOnScreen();
    ASSERT_TRUE(tip);
    // Back at the kiosk the tip stands at the height of the walls and not on the floor, so the
    // expected point is raised by wallHeight before it is projected.
    const _HVVector3 place = view->camera().screenVectorfromWorldVector(
        HVVector3Make(float(kiosk.x), float(kiosk.y), float(view->wallHeight())));
    EXPECT_NEAR(tip->x, place.x, 0.5);
    EXPECT_NEAR(tip->y, place.y, 0.5);
}

TEST_F(MapPlacesTest, HeadingsAreTurnedByTheMapsRotationAndInvalidOnesIgnored) {
    map(1)->latLonBox()->setRotationValue(-15);
    auto screen = geolocScreen();
    tapGeoloc(*screen);
    tapGeoloc(*screen);
    ASSERT_EQ(screen->geolocMode(), 2u);
    feedHeading(90);
    // The rotation of the map's box is added to the compass heading: 90 + (-15) = 75.
    EXPECT_DOUBLE_EQ(screen->mapGLView()->userHeading(), 75);
    // A negative heading is invalid; the view keeps the last good one.
    feedHeading(-1);
    EXPECT_DOUBLE_EQ(screen->mapGLView()->userHeading(), 75);
    // Without a heading sensor mode 2 hears no heading.
    device::SimulatedLocationSource::shared().setHeadingAvailable(false);
    // From mode 2 the taps go through 0 and 1 back to 2, so heading mode is entered anew with the
    // sensor now missing.
    tapGeoloc(*screen);
    tapGeoloc(*screen);
    tapGeoloc(*screen);
    feedHeading(10);
    // Had the heading of 10 been heard, it would have become 10 - 15 = -5.
    EXPECT_NE(screen->mapGLView()->userHeading(), -5);
}

TEST_F(MapPlacesTest, PanningTurnsGeolocationOffAndRotatingOnlyInHeadingMode) {
    auto screen = geolocScreen();
    auto view = screen->mapGLView();
    tapGeoloc(*screen);
    view->onGeolocRotation();
    EXPECT_EQ(screen->geolocMode(), 1u) << "a rotation keeps the position mode";
    view->onGeolocPan();
    EXPECT_EQ(screen->geolocMode(), 0u);
    EXPECT_FALSE(screen->locationManager());
    // Two taps from off lead to heading mode, where turning the map by hand contradicts the
    // heading and so ends geolocation.
    tapGeoloc(*screen);
    tapGeoloc(*screen);
    view->onGeolocRotation();
    EXPECT_EQ(screen->geolocMode(), 0u);
    // A change of map through the chooser turns it off.
    tapGeoloc(*screen);
    // Here the user picks the map, so the mode falls back to 0; when a position brings up another
    // hall, the mode stays.
    screen->setCurrentMap(map(2));
    settleMap(*screen);
    EXPECT_EQ(screen->geolocMode(), 0u);
    EXPECT_EQ(screen->geolocButton()->accessibilityLabel(), "location-arrow");
}

TEST_F(MapPlacesTest, AWalkSouthAcrossTheDemoBoxesGoesFromTheFirstHallToTheSecond) {
    // The device is already in the first hall when the screen starts following it.
    ASSERT_TRUE(device::SimulatedLocationSource::shared().apply("48.8328,2.2875"));
    auto screen = geolocScreen();
    tapGeoloc(*screen);
    driver.settle();
    // (48.8330 - 48.8328) / 0.0020 = 0.1, just inside the northern edge.
    EXPECT_NEAR(screen->mapGLView()->userPosition().y, 0.1, 1e-6);
    std::vector<std::int64_t> shown;
    // Nine steps from 48.8326 to about 48.8294, at the halls' middle longitude. One of them falls
    // on the border near 48.8310, where either hall may be shown without changing the result.
    for (double latitude = 48.8326; latitude > 48.8292; latitude -= 0.0004) {
        ASSERT_TRUE(device::SimulatedLocationSource::shared().apply(std::to_string(latitude) + ",2.2875"));
        settleMap(*screen);
        // Notes a map only when it differs from the one before, so a jump back to the first hall
        // would show up as a third entry.
        if (shown.empty() || shown.back() != screen->currentMap()->idValue())
            shown.push_back(screen->currentMap()->idValue());
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(screen->geolocMode(), 1u);
    EXPECT_FALSE(device::SimulatedLocationSource::shared().apply("north"));
}

// MARK: Maps list

TEST_F(MapPlacesTest, TheMapsListShowsLargerThumbnailsByOrderThenTitleAndOpensTheTappedMap) {
    // Puts the outdoor area before Hall 2, although by title it would come after it. The order
    // value thus has to count before the title.
    map(3)->setOrderValue(1);
    // An address without "_140", to check that such a thumbnail is loaded unchanged; it is told
    // from the others by its width of 1000.
    map(2)->setThumb("https://demo.sarvik.example/files/map2.png");
    showMenu();
    // Drops what opening the menu has logged, so that only the entry for the maps list is left to
    // compare.
    services->log.clear();
    ASSERT_TRUE(tapMenuEntry("Map"));
    driver.wait(1);
    auto list = std::dynamic_pointer_cast<HVMapsViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MAP"});
    std::vector<std::string> titles;
    for (std::uint64_t pos = 0; pos < 3; ++pos)
        titles.push_back(list->mapAtPos(pos)->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Hall 1", "Outdoor area", "Hall 2"}));
    // "_140" becomes "_280"; an address without it is loaded as it is.
    std::map<std::string, double> widths;
    // Goes through the elements the list has made and files each picture's width under the map's
    // title, as the checks below do not depend on positions.
    for (const auto& [pos, element] : list->listView()->elemsForPos()) {
        auto button = std::dynamic_pointer_cast<HVButton>(element);
        ASSERT_TRUE(button->imageView()->image()) << button->text();
        widths[button->text()] = button->imageView()->image()->pixelWidth();
    }
    EXPECT_EQ(widths["Hall 1"], 280);
    EXPECT_EQ(widths["Outdoor area"], 280);
    EXPECT_EQ(widths["Hall 2"], 1000);

    ASSERT_TRUE(tapMenuEntry("Hall 2"));
    auto screen = topMapScreen();
    ASSERT_TRUE(screen);
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(2));
    // The screen gets the whole list in its sorted order, not only the tapped map; the fourth map
    // comes after the three whose titles were compared.
    EXPECT_EQ(idsOf(screen->maps()), (std::vector<int>{1, 3, 2, 4}));
}

TEST_F(MapPlacesTest, GoldenMapsList) {
    showMenu();
    ASSERT_TRUE(tapMenuEntry("Map"));
    // Gives the thumbnails time to load, since the picture is taken of the list with them.
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "MapsList"));
}

} // namespace
