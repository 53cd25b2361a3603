// The directions page: the access text beside the venue's map in either orientation, what shows without
// coordinates or text, the venue's pin and region, the map's targets following the device's position, its
// types and the full screen with its folding controls.
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVAccessViewController.h"
#include "Modules/Entities/HVInfoViewController.h"
#include "Platform/Device/Location.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <cmath>
#include <numbers>

namespace {

// The event that the fixture sets up has to carry these same coordinates: the tests open the page
// without setting them and expect the map to centre here.
constexpr double directionsVenueLatitude = 45.7485;
constexpr double directionsVenueLongitude = 4.8467;
// Degrees of latitude in a metre on the map's sphere.
constexpr double directionsDegreesPerMetre = 1 / 111319.49079327357;

// Opens the directions page the way the app does, through the screen registry and the navigation
// stack. The location source and the screen's orientation are shared between tests, so they are
// put back around each one.
class DirectionsTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        // The base class goes first because the registry used on the next line comes from it;
        // TearDown() undoes things in the reverse order.
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        device::SimulatedLocationSource::shared().reset();
    }
    void TearDown() override {
        // A test that ends in landscape would otherwise hand its orientation to the next one, and
        // the pane layout and region checks depend on it.
        ui::Screen::main().setOrientation(ui::Orientation::Portrait);
        device::SimulatedLocationSource::shared().reset();
        EntityFixtureTest::TearDown();
    }

    std::shared_ptr<HVInfoModule> info() const {
        return std::dynamic_pointer_cast<HVInfoModule>(event->moduleWithName("info"));
    }

    // Each call builds a new root and navigation stack and reaches the page through the root's
    // "goToInfoAccess" operation. The second of waiting lets the push finish before the top of the
    // stack is read. If another screen is on top, the failure is recorded and null is returned, so
    // callers check the result before using it.
    std::shared_ptr<HVAccessViewController> open() {
        auto root = std::make_shared<HVViewController>();
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        root->performOperation("goToInfoAccess");
        driver.wait(1);
        auto screen = std::dynamic_pointer_cast<HVAccessViewController>(navigation->topViewController());
        EXPECT_TRUE(screen);
        return screen;
    }

    // Sets the index first and sends the event second, so that a handler which reads the control
    // finds the new segment.
    static void choose(ui::SegmentedControl& control, int index) {
        control.setSelectedSegmentIndex(index);
        control.sendActionsForControlEvents(ui::ControlEventValueChanged);
    }

    // In a turn about the x axis m22 holds the cosine of the angle and m23 its sine, so atan2
    // gives the angle back: 1 and 0 give 0, lying flat, while 0 and 1 give pi/2, edge-on. The
    // presentation state is read because it carries the value in the middle of an animation.
    static double foldAngle(const ui::View& fold) {
        const auto& shown = fold.presentation().sublayerTransform;
        return std::atan2(shown.m23, shown.m22);
    }

    // Compares the encoded pixels, so two separately loaded copies of one picture count as equal.
    // A missing image equals nothing, not even another missing one, which keeps a failed load from
    // passing as a match.
    static bool sameImage(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
        return a && b && a->pngData() == b->pngData();
    }

    // The tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground, enough for
    // rounding and nothing more.
    static void expectRegion(const ui::MapView& map, double latitude, double longitude, double latitudeSpan,
                             double longitudeSpan) {
        EXPECT_NEAR(map.region().center.latitude, latitude, 1e-9);
        EXPECT_NEAR(map.region().center.longitude, longitude, 1e-9);
        EXPECT_NEAR(map.region().span.latitudeDelta, latitudeSpan, 1e-9);
        EXPECT_NEAR(map.region().span.longitudeDelta, longitudeSpan, 1e-9);
    }
    static void expectThousandMetresAround(const ui::MapView& map, double latitude, double longitude) {
        // The longitude span is taken from the map's own helper, since a degree of longitude
        // covers less ground away from the equator.
        auto expected = ui::regionMakeWithDistance({latitude, longitude}, 1000, 1000);
        expectRegion(map, latitude, longitude, expected.span.latitudeDelta, expected.span.longitudeDelta);
        // Checks the helper itself against the metre constant, so that the comparison above does
        // not rest on the helper alone: 1000 m come to about 0.008983 degrees.
        EXPECT_NEAR(expected.span.latitudeDelta, 1000 * directionsDegreesPerMetre, 1e-9);
    }

    // Holds the stack of the latest open(); a second call in the same test replaces it.
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

TEST_F(DirectionsTest, TheInformationEntryShowsTheDirectionsAsItsSecondTab) {
    auto pages = registry->pages("info");
    ASSERT_TRUE(pages);
    // The page maker takes a controller by reference, so the root has to stay alive while the
    // pages are built.
    auto root = std::make_shared<HVViewController>();
    auto shown = pages(*root);
    // Stops the test before the two index accesses below if a page is missing.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVInfoViewController>(shown[0]));
    auto access = std::dynamic_pointer_cast<HVAccessViewController>(shown[1]);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->tabBarItem().title, "Getting there");
    EXPECT_DOUBLE_EQ(access->panelWidth(), 1.0);
    // Without access text the page is left out.
    info()->setAccess(fnd::Value(""));
    // The maker is called again because it builds its list from the module's present text. Every
    // page is looked at, not just the second, so the access page cannot hide at another position.
    for (const auto& page : pages(*root))
        EXPECT_FALSE(std::dynamic_pointer_cast<HVAccessViewController>(page));
}

TEST_F(DirectionsTest, AsATabTheSplitViewFillsThePageBetweenTheBars) {
    auto root = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(root);
    show(navigation);
    auto tabs = std::make_shared<HVTabsController>();
    tabs->setViewControllers(registry->pages("info")(*root));
    root->pushScreen(tabs, root.get(), false);
    driver.wait(1);
    // Index 1 is the second tab, the place that the test above establishes for the access page.
    tabs->changeViewController(1);
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVAccessViewController>(tabs->currentViewController());
    ASSERT_TRUE(screen);
    auto split = screen->splitView();
    ASSERT_TRUE(split);
    auto main = screen->mainView();
    // The split view's own coordinates say nothing about the bars, so its bounds are converted
    // into those of the screen's main view before the comparison.
    ui::Rect shown = split->convertRectTo(split->bounds(), main.get());
    // The top edge has to meet the inset exactly, while the bottom edge merely has to stay within
    // the main view.
    EXPECT_DOUBLE_EQ(shown.y(), optimalContentInsets(*screen).top);
    EXPECT_LE(shown.maxY(), main->bounds().height());
}

TEST_F(DirectionsTest, TextAndMapStandSideBySideInLandscapeAndStackedInPortrait) {
    auto screen = open();
    ASSERT_TRUE(screen);
    auto web = screen->webView();
    auto map = screen->mkMapView();
    ASSERT_TRUE(web && map);
    // Stacked means that the text ends above the point where the map starts and both are equally
    // wide. The comparison allows a gap between the panes, so a divider does not break it.
    auto stacked = [&] {
        EXPECT_FALSE(screen->splitView()->verticalSplit());
        EXPECT_LE(web->frame().maxY(), map->frame().y());
        EXPECT_DOUBLE_EQ(web->frame().width(), map->frame().width());
    };
    auto sideBySide = [&] {
        // The flag describes the dividing line, not the order of the panes: a vertical split puts
        // them side by side, and false stacks them.
        EXPECT_TRUE(screen->splitView()->verticalSplit());
        EXPECT_LE(web->frame().maxX(), map->frame().x());
        EXPECT_DOUBLE_EQ(web->frame().height(), map->frame().height());
    };
    {
        SCOPED_TRACE("portrait at load");
        stacked();
    }
    driver.rotate(ui::Orientation::LandscapeLeft);
    // The frames are compared once the rotation has had a second to settle; read earlier, they
    // could belong to a layout in between.
    driver.wait(1);
    {
        SCOPED_TRACE("after a rotation to landscape");
        sideBySide();
    }
    driver.rotate(ui::Orientation::Portrait);
    driver.wait(1);
    {
        SCOPED_TRACE("after a rotation back to portrait");
        stacked();
    }
    // Opened in landscape, it starts side by side.
    driver.rotate(ui::Orientation::LandscapeRight);
    // The earlier pointers belong to the first screen, so the new screen's text and map are
    // fetched again before the lambdas, which capture these variables by reference, look at them.
    screen = open();
    web = screen->webView();
    map = screen->mkMapView();
    ASSERT_TRUE(web && map);
    SCOPED_TRACE("landscape at load");
    sideBySide();
}

TEST_F(DirectionsTest, TheMapNeedsCoordinatesAndTheTextNeedsAccess) {
    // The last two members say which panes the given data should produce; the checks on the map's
    // buttons reuse the map flag.
    struct Case {
        const char* name;
        double latitude, longitude;
        const char* access;
        bool web, map;
    };
    // A coordinate of 0 stands for a missing one, and one missing coordinate is enough to drop the
    // map even though the other is set.
    const Case cases[] = {
        {"both", directionsVenueLatitude, directionsVenueLongitude, "<p>Tram T1</p>", true, true},
        {"no latitude", 0, directionsVenueLongitude, "<p>Tram T1</p>", true, false},
        {"no longitude", directionsVenueLatitude, 0, "<p>Tram T1</p>", true, false},
        {"no access text", directionsVenueLatitude, directionsVenueLongitude, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The event and the module are changed before open(), which makes a new screen for each
        // round, so no round sees the panes of the one before.
        event->setLattitude(fnd::Value(c.latitude));
        event->setLongitude(fnd::Value(c.longitude));
        info()->setAccess(fnd::Value(c.access));
        auto screen = open();
        ASSERT_TRUE(screen);
        EXPECT_EQ(bool(screen->webView()), c.web);
        EXPECT_EQ(bool(screen->mkMapView()), c.map);
        EXPECT_EQ(bool(screen->mapZoomButton()), c.map);
        EXPECT_EQ(bool(screen->mapTargetButton()), c.map);
        EXPECT_EQ(bool(screen->mapTypeButton()), c.map);
        // Each flag adds one pane: both give 1 + 1 = 2 subviews, a single one gives 1. An empty
        // placeholder left for the absent pane would show up here.
        EXPECT_EQ(screen->splitView()->subviews().size(), std::size_t(c.web) + std::size_t(c.map));
        // A round without a map ends with a call that merely has to return, because the size check
        // further down reads the map's frame.
        if (!c.map) {
            // The target call has nothing to aim.
            screen->changeMapTargetForIndex(HVAccessViewController::TargetUser);
            continue;
        }
        // The one pane fills the split view.
        if (!c.web) {
            EXPECT_EQ(screen->mkMapView()->frame().size, screen->splitView()->bounds().size);
        }
    }
}

TEST_F(DirectionsTest, AtLoadTheVenuePinShowsItsCalloutInTheThousandMetreRegion) {
    auto screen = open();
    ASSERT_TRUE(screen);
    auto map = screen->mkMapView();
    ASSERT_TRUE(map);
    expectThousandMetresAround(*map, directionsVenueLatitude, directionsVenueLongitude);
    // Showing the device's position is a choice made through the target control, so it has to be
    // off when the page appears.
    EXPECT_FALSE(map->showsUserLocation());
    auto pin = screen->annotationPoint();
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->title(), "Parc des Expositions du Lac");
    EXPECT_EQ(pin->subtitle(), "1 avenue des Halles Lyon");
    // The map hands out a general annotation view, and the cast also checks that the venue is
    // drawn as a pin.
    auto view = std::dynamic_pointer_cast<ui::PinAnnotationView>(map->viewForAnnotation(pin));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->reuseIdentifier(), "EventAnnotationPoint");
    EXPECT_EQ(view->pinColor(), ui::PinColor::Red);
    // The pin is selected without any tap, and the selection is what goes with the open callout
    // checked next.
    EXPECT_TRUE(view->isSelected());
    ASSERT_TRUE(view->calloutView());
    EXPECT_TRUE(driver.find("Parc des Expositions du Lac"));
    // The needle stands on the venue, in the middle of the map.
    ui::Point place = map->pointForCoordinate(pin->coordinate());
    EXPECT_NEAR(place.x, map->bounds().midX(), 1e-6);
    // The needle's tip is the bottom edge of the pin's view, hence maxY and not the middle of the
    // frame.
    EXPECT_NEAR(view->frame().maxY(), place.y, 1e-6);
}

// The steps build on one another: each starts with the target and the last fix that the step
// before left behind, so their order matters.
TEST_F(DirectionsTest, TargetsFollowTheDevicesPosition) {
    auto& source = device::SimulatedLocationSource::shared();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto map = screen->mkMapView();
    auto target = screen->mapTargetButton();
    ASSERT_TRUE(map && target);

    // The user, before any fix: the position is shown once known, the region stays.
    choose(*target, HVAccessViewController::TargetUser);
    driver.wait(0.5);
    EXPECT_TRUE(map->showsUserLocation());
    expectThousandMetresAround(*map, directionsVenueLatitude, directionsVenueLongitude);

    // A fix 2 km north of the venue: the region follows it.
    const double north = directionsVenueLatitude + 2000 * directionsDegreesPerMetre;
    source.deliverLocation(north, directionsVenueLongitude);
    driver.wait(0.5);
    expectThousandMetresAround(*map, north, directionsVenueLongitude);
    // Once a position is known, the map has a view for the user's own annotation; the last step
    // checks that it goes away again.
    ASSERT_TRUE(map->viewForAnnotation(map->userLocation()));

    // Both: halfway, spanning the difference.
    choose(*target, HVAccessViewController::TargetBoth);
    driver.wait(0.5);
    // The centre is the mean of 45.7485 and about 45.766466, near 45.757483, and the latitude span
    // is the full 0.017966. The longitude span is 0 because both points lie on one meridian.
    expectRegion(*map, (directionsVenueLatitude + north) / 2, directionsVenueLongitude,
                 north - directionsVenueLatitude, 0);
    // The user walks east: the region follows.
    source.deliverLocation(north, directionsVenueLongitude + 0.01);
    driver.wait(0.5);
    // A fix 0.01 degrees further east moves the centre by half of that, 0.005, and widens the span
    // by the whole. The control is not touched again, so the change comes from the new fix alone.
    expectRegion(*map, (directionsVenueLatitude + north) / 2, directionsVenueLongitude + 0.005,
                 north - directionsVenueLatitude, 0.01);
    // At the venue, both give the venue's own region rather than one without extent.
    source.deliverLocation(directionsVenueLatitude, directionsVenueLongitude);
    // Venue and user now coincide, so the differences used so far would make a span of 0 by 0.
    driver.wait(0.5);
    expectThousandMetresAround(*map, directionsVenueLatitude, directionsVenueLongitude);

    // Back to the venue: the position is no longer shown nor followed.
    choose(*target, HVAccessViewController::TargetVenue);
    driver.wait(0.5);
    EXPECT_FALSE(map->showsUserLocation());
    EXPECT_FALSE(map->viewForAnnotation(map->userLocation()));
    // This fix lies 2 km away, so a map that still followed the device would visibly leave the
    // venue.
    source.deliverLocation(north, directionsVenueLongitude);
    driver.wait(0.5);
    expectThousandMetresAround(*map, directionsVenueLatitude, directionsVenueLongitude);
}

TEST_F(DirectionsTest, TheTypeControlChoosesTheMapsType) {
    auto screen = open();
    ASSERT_TRUE(screen);
    auto map = screen->mkMapView();
    auto type = screen->mapTypeButton();
    ASSERT_TRUE(map && type);
    EXPECT_EQ(map->mapType(), ui::MapType::Standard);
    // Starts at 1 because the map is already at type 0, so that each round makes a change, and
    // ends at 0 to show that the way back works too.
    for (auto [index, expected] : {std::pair{1, ui::MapType::Satellite}, {2, ui::MapType::Hybrid},
                                   {0, ui::MapType::Standard}}) {
        choose(*type, index);
        EXPECT_EQ(map->mapType(), expected) << index;
    }
}

TEST_F(DirectionsTest, FullScreenUnfoldsTheControlsAndASecondTapFoldsThem) {
    auto screen = open();
    ASSERT_TRUE(screen);
    auto map = screen->mkMapView();
    auto button = screen->mapZoomButton();
    auto targetFold = screen->mapTargetFold();
    auto typeFold = screen->mapTypeFold();
    ASSERT_TRUE(map && button && targetFold && typeFold);
    // Kept from before the zoom, to check at the end that the map returns to exactly this frame.
    const ui::Rect pane = map->frame();
    // Folded at load: edge-on, turned about their bottom edge.
    EXPECT_NEAR(foldAngle(*targetFold), std::numbers::pi / 2, 1e-9);
    // The anchor is given in the layer's unit coordinates, where y runs from 0 at the top to 1 at
    // the bottom.
    EXPECT_EQ(targetFold->layer().sublayerTransformAnchor().y, 1);
    EXPECT_TRUE(sameImage(button->currentImage(), imageNamed("enter-fullscreen")));

    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The state and the enabled controls change at once, while the folds are still moving, so
    // these checks come before any waiting.
    EXPECT_TRUE(screen->isMapFullScreen());
    EXPECT_TRUE(targetFold->layer().animationForKey("mapTargetButtonAnim"));
    EXPECT_TRUE(typeFold->layer().animationForKey("mapTypeButtonAnim"));
    EXPECT_TRUE(screen->mapTargetButton()->isEnabled());
    EXPECT_TRUE(screen->mapTypeButton()->isEnabled());
    driver.wait(0.15);
    // Half way through, and the button faded out before its image changes.
    double half = foldAngle(*targetFold);
    // The bounds leave 0.1 radians, almost 6 degrees, at either end. They prove that the fold is
    // on its way without fixing the animation's curve.
    EXPECT_GT(half, 0.1);
    EXPECT_LT(half, std::numbers::pi / 2 - 0.1);
    // Together with the first wait 0.65 seconds have passed, by which time the folds lie flat and
    // the button has its new image.
    driver.wait(0.5);
    EXPECT_NEAR(foldAngle(*targetFold), 0, 1e-9);
    EXPECT_NEAR(foldAngle(*typeFold), 0, 1e-9);
    EXPECT_EQ(map->frame().size, screen->splitView()->bounds().size);
    EXPECT_TRUE(sameImage(button->currentImage(), imageNamed("exit-fullscreen")));
    EXPECT_DOUBLE_EQ(button->alpha(), 1);
    // The map type control now answers taps.
    auto typeControl = screen->mapTypeButton();
    ui::Point centre = driver.screenCenter(*typeControl);
    // The segment's middle is known in the control's coordinates and the tap needs screen
    // coordinates, so the distance from the control's middle is added to its centre on screen. In
    // a control of three equal segments the middle one has a distance of 0.
    driver.tap(ui::Point{centre.x + typeControl->segmentRect(1).midX() - typeControl->bounds().midX(), centre.y});
    driver.wait(0.5);
    EXPECT_EQ(map->mapType(), ui::MapType::Satellite);

    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver.wait(1);
    EXPECT_FALSE(screen->isMapFullScreen());
    // The whole frame is compared, not just the size as in full screen, so the map also has to be
    // back in its old place.
    EXPECT_EQ(map->frame(), pane);
    EXPECT_NEAR(foldAngle(*targetFold), std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(foldAngle(*typeFold), std::numbers::pi / 2, 1e-9);
    // Folding away is not enough: the controls also have to be disabled, the reverse of the check
    // made right after the first press.
    EXPECT_FALSE(screen->mapTargetButton()->isEnabled());
    EXPECT_FALSE(screen->mapTypeButton()->isEnabled());
    EXPECT_TRUE(sameImage(button->currentImage(), imageNamed("enter-fullscreen")));
}

TEST_F(DirectionsTest, GoldenSplitAndFullScreen) {
    auto screen = open();
    ASSERT_TRUE(screen);
    // Built from the source directory, so the pictures are found whatever directory the tests run
    // from.
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Entities/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "DirectionsGoldenTest", "directions-split"));
    screen->zoomClicked();
    // The picture must be taken after the folds and the button have come to rest, or it would
    // depend on the moment of capture.
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "DirectionsGoldenTest", "directions-full-screen"));
}
