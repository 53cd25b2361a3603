// The map screen over the demo event, opened from the menu as a user opens it: its maps and chooser, the
// "PLAN" statistic and analytics page, the 3D choice kept across maps and screens, the kiosk pin, handed-over
// pins, the global-map button, the crossfade between maps and the render loop of each shown map.
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptions.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapViewController.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Modules/Map/MapScreens.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Modules/Menu/MenuScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/DisplayLink.h"
#include "Platform/UI/ImageView.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Modules/Map/MapScreenSupport.h"
#include "tests/Modules/Map/RouteSearchSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using MapScreenTest = MapScreenFixture;

// The whole way in is by taps: menu, maps list, map title. The expected order 1, 2, 4, 3 is not by
// id, so the screen's order has to come from something else about the maps.
TEST_F(MapScreenTest, TheMapsListOpensEveryMapOnTheTappedOneWithItsBooths) {
    showMenu();
    // Cleared after the menu is up, so that whatever showing the menu logged is not taken for the
    // output of the two taps.
    services->log.clear();
    ASSERT_TRUE(openMapFromMenu("Hall 1"));
    auto screen = topMapScreen();
    ASSERT_TRUE(screen);
    // Waits for a frame drawn with the camera at rest and no texture on its way; the checks of the
    // scene and of the screenshot below need that frame.
    settleMap(*screen);
    EXPECT_EQ(idsOf(screen->maps()), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(screen->currentMap(), map(1));
    // Four maps: the maps list's statistic and page, then the shown plan's, and its page on subsite 6.
    EXPECT_EQ(services->take("stat"), (std::vector<std::string>{"stat MAP", "stat PLAN 1"}));
    EXPECT_EQ(services->take("page"),
              (std::vector<std::string>{"page Accueil_Maps 6", "page Hall 1 6"}));
    EXPECT_EQ(screen->title(), "Hall 1");
    auto view = screen->mapGLView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->sceneBuilt());
    EXPECT_FALSE(view->scene().boothsGL().empty()) << "the demo event's booths reach the running screen";
    EXPECT_TRUE(view->screenshot()) << "frames are drawn by the render loop";
    EXPECT_EQ(screen->displayLink()->target(), view.get());
}

TEST_F(MapScreenTest, MapsAreKeptOnceInOrderAndTheChooserComesWithTheSecond) {
    // The screen is never pushed here: maps are gathered and the chooser is built without its view
    // being shown.
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMap(map(3));
    EXPECT_FALSE(screen->mapsOption());
    // The same map object a second time is dropped, so the count stays 1 and there is still
    // nothing to choose between.
    screen->addMap(map(3));
    EXPECT_EQ(screen->maps().size(), 1u);
    EXPECT_FALSE(screen->mapsOption());
    // Added as 3, 1, 2 and read back as 1, 2, 3: the screen puts each map in its place instead of
    // appending it.
    screen->addMap(map(1));
    screen->addMap(map(2));
    EXPECT_EQ(idsOf(screen->maps()), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(screen->mapsOption());
    EXPECT_EQ(screen->mapsOption()->title(), event->nameForModuleWithName("map"));
    std::vector<std::string> titles;
    for (const auto& option : *screen->mapsOption()->options())
        titles.push_back(option->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Hall 1", "Hall 2", "Outdoor area"}));
    // Two maps were added after the first, and the chooser has to be among the custom options
    // once, not once per added map. The count compares the option object itself, not its title.
    EXPECT_EQ(std::count(screen->options.customOptions()->options().begin(), screen->options.customOptions()->options().end(),
                         screen->mapsOption()),
              1);
}

TEST_F(MapScreenTest, ChoosingAnEntryOfTheChooserShowsItsMapWithACrossfade) {
    showMenu();
    ASSERT_TRUE(openMapFromMenu("Hall 1"));
    auto screen = topMapScreen();
    ASSERT_TRUE(screen);
    settleMap(*screen);
    // Held here so that the link can still be asked whether it is valid after the screen has
    // replaced it with another one.
    auto firstLink = screen->displayLink();
    EXPECT_FALSE(screen->crossfadeView()) << "the first map has no crossfade";
    services->log.clear();

    // Each tap needs what the one before it brought up, hence the waits between them. The
    // chooser's entry is found by the module's own name, which is also its title.
    ASSERT_TRUE(driver.tap("list1"));
    driver.wait(0.35);
    ASSERT_TRUE(driver.tap(event->nameForModuleWithName("map")));
    driver.wait(0.35);
    ASSERT_TRUE(driver.tap("Hall 2"));
    driver.settle();
    EXPECT_EQ(screen->currentMap(), map(2));
    // Taking entries also removes them from the log, so the checks for an empty log further down
    // see only what came after this point.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat PLAN 2"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Hall 2 6"});
    EXPECT_FALSE(firstLink->isValid()) << "the old map's render loop ends with it";
    ASSERT_TRUE(screen->displayLink());
    EXPECT_NE(screen->displayLink(), firstLink);
    // The still picture of the old map lies in an image view during the fade. The pointer keeps
    // that view alive, so its superview can be checked once it has been removed.
    auto still = screen->crossfadeView();
    ASSERT_TRUE(still);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(still)->image());
    // Halfway through the fade both views must be partly visible: the still above 0.2 and the new
    // map below 0.8. The wide bounds leave room for the time the steps before took. The next wait
    // brings the total to 0.5 + 0.6 = 1.1 s, past the fade's 1.0 s.
    driver.wait(0.5);
    EXPECT_GT(still->presentation().opacity, 0.2);
    EXPECT_LT(screen->mapGLView()->presentation().opacity, 0.8);
    driver.wait(0.6);
    EXPECT_FALSE(still->superview()) << "gone after 1.0 s";
    EXPECT_EQ(screen->mapGLView()->alpha(), 1);
    // The chooser's entries follow the order of the maps, so index 0 is Hall 1 and index 1 is Hall
    // 2. The selection has to move, not be added to.
    EXPECT_TRUE(screen->mapsOption()->optionAtIndex(1)->isSelected());
    EXPECT_FALSE(screen->mapsOption()->optionAtIndex(0)->isSelected());

    // The shown map again: nothing is sent or rebuilt.
    auto link = screen->displayLink();
    screen->setCurrentMap(map(2));
    driver.settle();
    EXPECT_TRUE(services->take("stat").empty());
    EXPECT_TRUE(services->take("page").empty());
    EXPECT_EQ(screen->displayLink(), link);
    EXPECT_TRUE(link->isValid());
}

TEST_F(MapScreenTest, ACurrentMapGivenBeforeLoadingSendsItsPlanOnlyOnceTheViewLoads) {
    // The menu is shown before the log is cleared. Otherwise push() would show it itself, and its
    // entries would mix with those of the map screen.
    showMenu();
    services->log.clear();
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMap(map(1));
    screen->addMap(map(2));
    screen->setCurrentMap(map(2));
    // The page goes out as soon as the map is set, even without a view, while the statistic waits
    // for the view. Taking the page here lets the check after the push prove that loading does not
    // send it a second time.
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Hall 2 6"});
    EXPECT_TRUE(services->take("stat").empty());
    push(screen);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat PLAN 2"});
    EXPECT_TRUE(services->take("page").empty());
    EXPECT_EQ(screen->mapGLView()->map(), map(2));
}

TEST_F(MapScreenTest, TheRenderLoopPausesWhileTheScreenIsHidden) {
    // A screen without maps can be pushed and settled: with no map view there is neither a moving
    // camera nor a texture to wait for.
    auto screen = push(std::make_shared<HVMapViewController>());
    EXPECT_FALSE(screen->displayLink()) << "no map, no render loop";
    screen->addMap(map(1));
    screen->setCurrentMap(map(1));
    settleMap(*screen);
    auto link = screen->displayLink();
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isPaused());
    // A plain screen on top is enough to hide the map. After the pop the same link has to run
    // again; a new one would mean that the map had been set up anew.
    auto other = std::make_shared<HVViewController>();
    nav->pushViewController(other, false);
    driver.settle();
    EXPECT_TRUE(link->isPaused());
    nav->popViewController(false);
    driver.settle();
    EXPECT_FALSE(link->isPaused());
    EXPECT_EQ(screen->displayLink(), link);
}

TEST_F(MapScreenTest, ThreeDFollowsTheStoredChoiceOnMapsThatCanShowIt) {
    // No stored choice: the map's default3d (off in the demo), with the option offered.
    auto screen = std::make_shared<HVMapViewController>();
    // No current map is set, so the push displays the first of the three, Hall 1. It has booths
    // and can therefore offer 3D. The fixture's SetUp has removed the stored choice.
    for (int id : {1, 2, 3})
        screen->addMap(map(id));
    push(screen);
    EXPECT_FALSE(screen->mapGLView()->mode3D());
    ASSERT_TRUE(screen->mode3DOption());
    EXPECT_FALSE(screen->mode3DOption()->isSelected());
    EXPECT_EQ(count3D(*screen), 1);

    // Switches from 2D to 3D and stores the choice at once. The view, the option's selection and
    // the stored value have to agree.
    screen->switch3d();
    EXPECT_TRUE(screen->mapGLView()->mode3D());
    EXPECT_TRUE(screen->mode3DOption()->isSelected());
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(HVMapViewController::k3DModeEnabledKey).boolValue());

    // The outdoor map has no booths: always 2D, and no option.
    screen->setCurrentMap(map(3));
    // Only the display falls back to 2D on this map. The stored choice stays on, which is why the
    // next map comes up in 3D without another switch.
    settleMap(*screen);
    EXPECT_FALSE(screen->mapGLView()->mode3D());
    EXPECT_FALSE(screen->mode3DOption());
    EXPECT_EQ(count3D(*screen), 0);

    // The choice is kept for the next map and a later screen.
    screen->setCurrentMap(map(2));
    settleMap(*screen);
    EXPECT_TRUE(screen->mapGLView()->mode3D());
    EXPECT_TRUE(screen->mode3DOption()->isSelected());
    // A second screen shares nothing with the first but the stored value, so its 3D mode can only
    // come from there, as the default of its map is off.
    auto later = std::make_shared<HVMapViewController>();
    later->addMap(map(1));
    push(later);
    EXPECT_TRUE(later->mapGLView()->mode3D());

    // A choice of 2D wins over a map whose default is 3D.
    later->switch3d();
    // The switch above has stored 2D, so default and choice now disagree and the third screen
    // shows which one wins. The fourth screen below relies on this default too: with the stored
    // text ignored, it is what gives 3D.
    map(2)->setDefault3dValue(true);
    auto third = std::make_shared<HVMapViewController>();
    third->addMap(map(2));
    push(third);
    EXPECT_FALSE(third->mapGLView()->mode3D());
    // And without a stored choice the default decides; a stored value that is not a number is ignored.
    fnd::UserDefaults::standard().setString("yes", HVMapViewController::k3DModeEnabledKey);
    auto fourth = std::make_shared<HVMapViewController>();
    fourth->addMap(map(2));
    push(fourth);
    EXPECT_TRUE(fourth->mapGLView()->mode3D());
}

TEST_F(MapScreenTest, KioskPinOnEveryDisplayAndHandedOverPinsOnlyOnTheirMap) {
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1("Booth 2-3");
    pin->setPosition({400, 400});
    HVMapScreenContents contents;
    // The pin is handed over together with its map, while the list of maps names only Hall 1. The
    // screen still ends up with maps 1 and 2, because a pin's map is added as well.
    contents.pins = {{pin, map(2)}};
    contents.maps = {map(1)};
    // Made through the registry, where the fixture's SetUp has registered the map screens, so this
    // also covers how the contents are turned into maps and pins.
    auto screen = std::dynamic_pointer_cast<HVMapViewController>(HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents));
    ASSERT_TRUE(screen);
    EXPECT_EQ(idsOf(screen->maps()), (std::vector<int>{1, 2}));
    push(screen);
    EXPECT_EQ(screen->currentMap(), map(1));
    EXPECT_EQ(pinTitles(*screen), std::vector<std::string>{"You are here"});
    screen->setCurrentMap(map(2));
    settleMap(*screen);
    EXPECT_EQ(pinTitles(*screen), std::vector<std::string>{"Booth 2-3"}) << "no kiosk on the second hall";
    // Going back must show one kiosk pin again: neither a second one from the repeated display nor
    // the pin left over from Hall 2.
    screen->setCurrentMap(map(1));
    settleMap(*screen);
    EXPECT_EQ(pinTitles(*screen), std::vector<std::string>{"You are here"});
    auto kiosk = screen->mapGLView()->scene().pinsGL().front()->pin();
    EXPECT_EQ(kiosk->position(), gfx::Point(1000, 1450));
    EXPECT_TRUE(kiosk->title2().empty());
    EXPECT_FALSE(kiosk->onTouchBlock);
}

TEST_F(MapScreenTest, TheGlobalMapButtonShowsAwayFromTheGlobalMapAndGoesBackToIt) {
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMap(map(2));
    push(screen);
    // Kept in a local pointer because the screen lets go of the button once the global map is
    // shown, and the check that it has left its superview needs it afterwards.
    auto button = screen->globalMapButton();
    ASSERT_TRUE(button);
    const double margin = HVMapViewController::kMapButtonsMargin;
    EXPECT_EQ(button->frame().origin, gfx::Point(margin, screen->topLayoutGuideLength() + margin))
        << "just below the bar, clear of the screen's edge";
    driver.tap(driver.screenCenter(*button));
    settleMap(*screen);
    EXPECT_EQ(screen->currentMap(), map(1));
    EXPECT_FALSE(screen->globalMapButton());
    EXPECT_FALSE(button->superview());
    EXPECT_EQ(idsOf(screen->maps()), std::vector<int>{2}) << "the global map is shown, not added";

    // A module that names no global map has no button.
    mapModule->setGlobal(fnd::Value());
    // Hall 2 did show the button at the start of the test, so its absence now is due to the
    // module's missing global map and not to the map displayed.
    screen->setCurrentMap(map(2));
    settleMap(*screen);
    EXPECT_FALSE(screen->globalMapButton());
}

TEST_F(MapScreenTest, ARouteThatCannotBeFoundIsToldInAnAlert) {
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMap(map(1));
    push(screen);
    auto booth = *map(1)->booths()->booths().begin();
    // The outdoor map is linked to no other map: no route leads there.
    std::shared_ptr<HVMapWaypointProtocol> start = booth;
    mapModule->setStartPF(start);
    // The destination lies on another map than the start, so a route would need a link between the
    // two maps. The failed search also clears the start in the module, as checked below.
    std::shared_ptr<HVMapWaypointProtocol> poi = *map(3)->pois().begin();
    mapModule->setDestPF(poi);
    driver.settle();
    EXPECT_TRUE(driver.find("No route was found between these two places."));
    EXPECT_FALSE(mapModule->startPF());
    ASSERT_TRUE(driver.tap("OK"));
    driver.settle();
    EXPECT_FALSE(driver.find("No route was found between these two places."));
}

// The map screen on a phone: the first hall in 2D and in 3D, with a route between two of its booths and its
// flags, and turned by half a turn with two fingers.
TEST_F(MapScreenTest, GoldenFramesOfTheMapScreen) {
    const std::filesystem::path golden =
        std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";
    showMenu();
    ASSERT_TRUE(openMapFromMenu("Hall 1"));
    auto screen = topMapScreen();
    ASSERT_TRUE(screen);
    settleMap(*screen);
    // The first picture is in 2D because the fixture has removed the stored choice and the demo's
    // maps default to 2D.
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "MapScreen2D"));

    screen->switch3d();
    settleMap(*screen);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "MapScreen3D"));
    // Back to 2D, so that the route and the turned map are pictured flat.
    screen->switch3d();
    settleMap(*screen);

    // A route from the first booth to the last of the hall, drawn a few ticks later.
    auto view = screen->mapGLView();
    std::vector<std::shared_ptr<HVMapBooth>> booths;
    for (const auto& booth : map(1)->booths()->booths())
        booths.push_back(booth);
    // Sorted by name so that the same two booths are picked in each run, whatever order the map
    // hands them out in; the picture depends on that pair.
    std::sort(booths.begin(), booths.end(),
              [](const auto& a, const auto& b) { return a->waypointName() < b->waypointName(); });
    // With fewer than two booths, front and back would be the same booth, or would not exist at
    // all.
    ASSERT_GE(booths.size(), 2u);
    view->setStartWaypoint(booths.front());
    view->setDestWaypoint(booths.back());
    // The route search is waited for first, since settleMap() looks only at the camera and the
    // textures and could return before the path is there.
    settleRouteSearches(driver, *view);
    settleMap(*screen);
    ASSERT_TRUE(view->path());
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "MapScreenRoute"));

    // Half a turn about the middle of the map view, with two fingers.
    const gfx::Rect area = view->convertRectTo(view->bounds(), nullptr);
    const gfx::Point centre{area.x() + area.width() / 2, area.y() + area.height() / 2};
    // The two fingers sit opposite each other, 70 from the centre: at angle 0 they are at x + 70
    // and x - 70. Their distance of 140 and their midpoint are the same after each full step, so
    // the gesture turns the map without zooming or moving it.
    auto finger = [&](double angle, int index) {
        const double a = angle + (index ? M_PI : 0);
        return gfx::Point{centre.x + 70 * std::cos(a), centre.y + 70 * std::sin(a)};
    };
    driver.touchDown(finger(0, 0), 0);
    driver.touchDown(finger(0, 1), 1);
    // 36 steps of 5 degrees make the 180 degrees. Small steps let the gesture be followed as a
    // turn; a single jump would merely swap the two fingers' places.
    for (int step = 1; step <= 36; ++step) {
        driver.touchMove(finger(M_PI * step / 36, 0), 0);
        driver.touchMove(finger(M_PI * step / 36, 1), 1);
    }
    // Lifted exactly where the last step left them, so that letting go adds no movement of its
    // own.
    driver.touchUp(finger(M_PI, 0), 0);
    driver.touchUp(finger(M_PI, 1), 1);
    settleMap(*screen);
    EXPECT_TRUE(view->camera().isRotated());
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "ModulesMap", "MapScreenTurned"));
}

} // namespace
