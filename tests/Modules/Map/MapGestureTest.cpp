// The map view's gestures through the headless driver: pan, tilt, pinch, rotation and double tap in 2D and
// 3D with their limits, the bounds that keep a 2D plan in view, the geolocation thresholds, and what a tap
// picks (flags, pins, points of interest, then booths by their outline).
#include "MapViewSupport.h"

#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/ZoomInput.h"

#include <cmath>

namespace {

using gfx::Point;

class MapGestures : public ::testing::Test {
protected:
    void SetUp() override {
        searchApplicationImages();
        store = std::make_unique<TestMapStore>(400, 300, 10);
        store->map->setMaxzoomValue(3);
        layer = HVMapBooths::insertInManagedObjectContext(*store->context);
        store->map->setBooths(layer);
        alpha = booth({{20, 20}, {60, 20}, {60, 60}, {20, 60}}, "Alpha");
        // A triangle: the upper-left half of its bounding box.
        triangle = booth({{100, 100}, {180, 100}, {100, 180}}, "Triangle");
        view = std::make_shared<HVMapGLView>(driver.mainWindow().bounds());
        driver.mainWindow().addSubview(view);
        ui::installGestureSupport(driver.mainWindow());
        driver.settle();
        view->onSelectBoothGL = [this](const std::shared_ptr<HVMapBoothGL>& b) {
            heard.push_back("booth " + b->booth()->waypointName());
        };
        view->onSelectPinGL = [this](const std::shared_ptr<HVMapPinGL>& p) {
            heard.push_back("pin " + p->pin()->title1());
        };
        view->onSelectPOIGL = [this](const std::shared_ptr<HVMapPOIGL>& p) {
            heard.push_back(std::string("poi") + (p->selected() ? " selected" : ""));
        };
        view->onClearSelection = [this] { heard.push_back("clear"); };
    }
    void TearDown() override {
        view->removeFromSuperview();
        view.reset();
        store.reset();
    }

    std::shared_ptr<HVMapBooth> booth(const std::vector<Point>& outline, const std::string& name) {
        return insertBooth(*store->context, *layer, outline, name);
    }
    static std::shared_ptr<HVMapPin> pin(const std::string& title, Point at) {
        auto p = std::make_shared<HVMapPin>();
        p->setTitle1(title);
        p->setPosition(at);
        return p;
    }

    // Shows the map in the mode and renders its first frame.
    void show(bool mode3D, const std::vector<std::shared_ptr<HVMapPin>>& pins = {}) {
        view->setMode3D(mode3D);
        view->displayMap(store->map, pins);
        fnd::RunLoop::main().runUntilIdle();
        frame();
    }
    void frame() {
        view->redraw();
        view->draw();
    }
    // Frames over the virtual time, as the display link draws them.
    void frames(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            driver.advance(1.0 / 60);
            view->draw();
        }
    }
    Point screenOf(Point map, double z = 0) {
        const _HVVector3 s =
            view->camera().screenVectorfromWorldVector(HVVector3Make(float(map.x), float(map.y), float(z)));
        return {s.x, s.y};
    }
    _HVMatrix4 cameraMatrix() const { return view->camera().eye()->matrix(); }
    double scale() const { return view->camera().eye()->scale(); }

    // A tap, and time enough before the next that the two make no double tap.
    void tapAt(Point p) {
        driver.tap(p);
        driver.wait(0.5);
    }
    // One finger from a to b in small steps, lifted at b.
    void drag(Point a, Point b, int steps = 8) {
        driver.touchDown(a);
        for (int i = 1; i <= steps; ++i)
            driver.touchMove(a + (b - a) * (double(i) / steps));
        driver.touchUp(b);
    }
    // Two fingers moved together from (a0, a1) to (b0, b1) in small alternating steps; lifted when `lift`.
    void twoFingers(Point a0, Point a1, Point b0, Point b1, int steps = 20, bool lift = true) {
        driver.touchDown(a0, 0);
        driver.touchDown(a1, 1);
        for (int i = 1; i <= steps; ++i) {
            const double f = double(i) / steps;
            driver.touchMove(a0 + (b0 - a0) * f, 0);
            driver.touchMove(a1 + (b1 - a1) * f, 1);
        }
        if (lift) {
            driver.touchUp(b0, 0);
            driver.touchUp(b1, 1);
        }
    }
    // Both fingers turned by the angle about their midpoint, at the radius.
    void turn(Point centre, double radius, double angle, int steps = 24) {
        auto at = [&](double a, int finger) {
            const double t = a + (finger ? M_PI : 0);
            return Point{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
        };
        driver.touchDown(at(0, 0), 0);
        driver.touchDown(at(0, 1), 1);
        for (int i = 1; i <= steps; ++i) {
            driver.touchMove(at(angle * i / steps, 0), 0);
            driver.touchMove(at(angle * i / steps, 1), 1);
        }
        driver.touchUp(at(angle, 0), 0);
        driver.touchUp(at(angle, 1), 1);
    }

    // A point of interest of 100 x 100 points at the place, at the booths' height, in the scene.
    std::shared_ptr<HVMapPOIGL> bigPOI(Point at) {
        auto poi = std::make_shared<HVMapPOIGL>(10);
        poi->setSize({100, 100});
        poi->setTexture(HVTextureGL::withPath("userPosition"));
        poi->setMatrix(HVMatrix4MakeTranslation(float(at.x), float(at.y), 10));
        EXPECT_TRUE(view->scene().quadTreeNode()->addObjectGL(poi));
        return poi;
    }
    // The flag's picture at 100 x 100 points.
    static void enlarge(const std::shared_ptr<HVMapWaypointIndicatorGL>& flag) {
        auto image = std::make_shared<HVImageGL>();
        image->setTexture(flag->image()->texture());
        image->setSize({100, 100});
        flag->setImage(image);
    }

    ui::Driver driver;
    std::unique_ptr<TestMapStore> store;
    std::shared_ptr<HVMapBooths> layer;
    std::shared_ptr<HVMapBooth> alpha, triangle;
    std::shared_ptr<HVMapGLView> view;
    std::vector<std::string> heard;
};

// A 3D camera at height h above (x, y) looking down, tilted back by the angle (the home camera's sense).
_HVMatrix4 eye(float x, float y, float h, float tilt) {
    return camera3D(x, y, h, -tilt);
}

TEST_F(MapGestures, PlanFitsTheViewCentredAndPanFollowsTheFingerIn2D) {
    show(false);
    // 400 x 300 in 320 x 568 points: the width fits, the plan centred vertically.
    EXPECT_NEAR(scale(), 0.8, 1e-5);
    EXPECT_NEAR(view->camera().minimumScale(), 0.8, 1e-5);
    gfx::Rect b = view->camera().mapBounds();
    EXPECT_NEAR(b.x(), 0, 1e-3);
    EXPECT_NEAR(b.y(), (568 - 240) / 2.0, 1e-3);

    // Zoomed in, the plan follows the finger; the end asks the next tick for the bounds.
    view->camera().eye()->setMatrix(camera2D(100, 0, 0.5f));
    frame();
    const Point before = screenOf({200, 150});
    drag({160, 300}, {130, 280});
    EXPECT_TRUE(view->fixBoundsAnimated());
    frame();
    EXPECT_FALSE(view->fixBoundsAnimated()) << "the tick took it";
    const Point after = screenOf({200, 150});
    EXPECT_NEAR(after.x - before.x, -30, 1e-3);
    EXPECT_NEAR(after.y - before.y, -20, 1e-3);
}

// A view that frames its content for reading, under a bar and over a panel: the plan fills what they leave
// visible, is kept to that area's edges, and a named zone is framed in its middle.
TEST_F(MapGestures, AViewFramingItsContentFillsTheVisibleAreaAndFramesZones) {
    view->camera().setFramesContent(true);
    view->camera().setVisibleInsets({64, 0, 170, 0});
    show(false);
    const gfx::Rect area = view->camera().visibleArea();
    ASSERT_EQ(area, (gfx::Rect{0, 64, 320, 334}));
    // 400 x 300 in 320 x 334 points: the height fills, the plan's middle in the area's middle.
    const double fill = 334.0 / 300;
    EXPECT_NEAR(view->camera().fillScale(), fill, 1e-5);
    EXPECT_NEAR(scale(), fill, 1e-5);
    EXPECT_NEAR(view->camera().minimumScale(), 0.8, 1e-5) << "zooming out still reaches the whole plan";
    gfx::Rect b = view->camera().mapBounds();
    EXPECT_NEAR(b.y(), area.y(), 1e-3);
    EXPECT_NEAR(b.height(), area.height(), 1e-2);
    EXPECT_LT(b.x(), area.x());
    EXPECT_GT(b.maxX(), area.maxX());
    EXPECT_NEAR(b.midX(), area.midX(), 1e-2);

    // Pulled down, the plan's top edge comes back to the bar's edge, not the view's.
    drag({160, 200}, {160, 320});
    frames(0.5);
    EXPECT_NEAR(view->camera().mapBounds().y(), area.y(), 1e-2);

    // The triangle's box with a margin of 20 points: framed in the area's middle, at twice the filling
    // scale at most, though it would fit larger.
    view->redrawZone({100, 100, 80, 80}, 20);
    EXPECT_TRUE(view->camera().eye()->animationGL()) << "the camera moves there";
    frames(0.5);
    EXPECT_FALSE(view->camera().eye()->animationGL());
    EXPECT_NEAR(scale(), 2 * fill, 1e-4);
    Point middle = screenOf({140, 140});
    EXPECT_NEAR(middle.x, area.midX(), 0.05);
    EXPECT_NEAR(middle.y, area.midY(), 0.05);
    // Two points far apart: the zone and its margin fit the area, centred.
    view->redrawZone({50, 20, 300, 10}, 10);
    frames(0.5);
    EXPECT_NEAR(scale(), 300.0 / 300, 1e-4);
    middle = screenOf({200, 25});
    EXPECT_NEAR(middle.x, area.midX(), 0.05);
    // A zone of no size in a corner: the plan's corner stays at the area's corner.
    view->redrawZone({0, 0, 0, 0}, 75);
    frames(0.5);
    const Point corner = screenOf({0, 0});
    EXPECT_NEAR(corner.x, area.x(), 0.05);
    EXPECT_NEAR(corner.y, area.y(), 0.05);

    // In 3D the camera stays where it is.
    show(true);
    const _HVMatrix4 home = cameraMatrix();
    view->redrawZone({100, 100, 80, 80}, 20);
    frames(0.5);
    EXPECT_TRUE(matricesNear(cameraMatrix(), home));
}

TEST_F(MapGestures, BoundsCentreASmallPlanPullEdgesAndLeaveAFittedOneAlone) {
    show(false);
    // Within 0.0001 points nothing changes and no frame is asked for.
    const _HVMatrix4 fitted = cameraMatrix();
    for (int tick = 0; tick < 3; ++tick)
        view->draw();
    view->fixBoundsAnimated(true);
    EXPECT_FALSE(view->needsRedraw());
    EXPECT_FALSE(view->camera().eye()->animationGL());
    EXPECT_TRUE(matricesNear(cameraMatrix(), fitted));

    // Zoomed out past the fit: zoomed back to it about the centre, a new minimum, centred both ways (the
    // plan is wider than tall yet narrower than the view).
    view->camera().eye()->setMatrix(camera2D(-300, -200, 4));
    view->fixBoundsAnimated(false);
    gfx::Rect b = view->camera().mapBounds();
    EXPECT_NEAR(b.width(), 320, 1e-2);
    EXPECT_NEAR(b.x(), 0, 1e-2);
    EXPECT_NEAR(b.y() + b.height() / 2, 284, 1e-2);
    EXPECT_NEAR(view->camera().minimumScale(), scale(), 1e-6);

    // Zoomed in with a gap at the left: the left edge comes back to the view's, animated over 0.2 s.
    view->camera().eye()->setMatrix(camera2D(-40, 20, 0.25f));
    view->draw();
    view->fixBoundsAnimated(true);
    EXPECT_TRUE(view->camera().eye()->animationGL());
    EXPECT_TRUE(view->needsRedraw());
    frames(0.3);
    b = view->camera().mapBounds();
    EXPECT_NEAR(b.x(), 0, 1e-2);
    EXPECT_NEAR(b.y(), -80, 1e-2) << "the top was inside the plan: kept";

    // In 3D the bounds are left alone.
    view->setMode3D(true);
    const _HVMatrix4 m = eye(200, 600, 500, 0.9f);
    view->camera().eye()->setMatrix(m);
    view->fixBoundsAnimated(true);
    EXPECT_TRUE(matricesNear(cameraMatrix(), m));
}

TEST_F(MapGestures, PanIn3DSlidesTheCameraSoThePlanFollowsTheFinger) {
    show(true);
    view->camera().eye()->setMatrix(eye(200, 500, 500, 0.6f));
    frame();
    const _HVMatrix4 before = cameraMatrix();
    const Point grabbed = view->camera().worldPointFromScreenPoint({160, 300}, 0);
    drag({160, 300}, {190, 340}, 50);
    frame();
    // Each step slides by the map distance of its own movement: the point follows within a step's error.
    const Point under = view->camera().worldPointFromScreenPoint({190, 340}, 0);
    EXPECT_NEAR(under.x, grabbed.x, 0.5);
    EXPECT_NEAR(under.y, grabbed.y, 0.5);
    EXPECT_GT(std::hypot(cameraMatrix().m30 - before.m30, cameraMatrix().m31 - before.m31), 20);
    EXPECT_EQ(cameraMatrix().m32, before.m32) << "the height stays";
    EXPECT_EQ(cameraMatrix().m22, before.m22) << "and so does the tilt";
    EXPECT_FALSE(view->tiltMode());
}

TEST_F(MapGestures, TwoFingersSideBySideTiltWithinTheirLimitsOthersPan) {
    show(true);
    const float tilt = 0.6f;
    view->camera().eye()->setMatrix(eye(200, 500, 500, tilt));
    frame();
    auto tiltOf = [&] { return std::atan2(-cameraMatrix().m12, cameraMatrix().m22); };
    // Down by 40 points: a tilt of 40 / 284 x pi / 2 further from the vertical.
    twoFingers({100, 300}, {220, 300}, {100, 340}, {220, 340}, 20, false);
    EXPECT_TRUE(view->tiltMode());
    EXPECT_NEAR(tiltOf(), tilt - 40 / 284.0 * M_PI_2, 1e-3);
    driver.touchUp({100, 340}, 0);
    driver.touchMove({220, 345}, 1);
    EXPECT_FALSE(view->tiltMode()) << "one finger left";
    driver.touchUp({220, 345}, 1);

    // Steps past 70 degrees from the vertical are dropped whole; so are steps past the vertical.
    view->camera().eye()->setMatrix(eye(200, 500, 500, 1.15f));
    twoFingers({100, 300}, {220, 300}, {100, 100}, {220, 100}, 40);
    EXPECT_LE(tiltOf(), 70 * M_PI / 180 + 1e-6);
    EXPECT_GT(tiltOf(), 1.15 - 0.01) << "each step beyond the limit dropped, not clamped";
    view->camera().eye()->setMatrix(eye(200, 500, 500, 0.05f));
    twoFingers({100, 300}, {220, 300}, {100, 500}, {220, 500}, 40);
    EXPECT_GT(tiltOf(), 0) << "never past the vertical";
    EXPECT_LE(tiltOf(), 0.05 + 1e-6);

    // Fingers 40 points apart vertically pan instead.
    view->camera().eye()->setMatrix(eye(200, 500, 500, tilt));
    frame();
    const _HVMatrix4 before = cameraMatrix();
    twoFingers({100, 300}, {220, 340}, {100, 360}, {220, 400}, 20, false);
    EXPECT_FALSE(view->tiltMode());
    EXPECT_NEAR(tiltOf(), tilt, 1e-5);
    EXPECT_NE(cameraMatrix().m31, before.m31);
    driver.touchUp({100, 360}, 0);
    driver.touchUp({220, 400}, 1);
}

TEST_F(MapGestures, PinchZoomsIn2DWithoutLimitUntilTheEndAndMovesTheEyeWithinItsHeightsIn3D) {
    show(false);
    const double fit = view->camera().minimumScale();
    // Apart: past the largest zoom, which only a double tap uses.
    twoFingers({150, 284}, {170, 284}, {10, 284}, {310, 284}, 40, false);
    EXPECT_GT(scale(), view->camera().maximumScale());
    driver.touchUp({10, 284}, 0);
    driver.touchUp({310, 284}, 1);
    frames(0.3);
    EXPECT_GT(scale(), view->camera().maximumScale()) << "no upper limit";
    // Together: below the fit while the fingers move, back to it once they are lifted.
    view->camera().eye()->setMatrix(camera2D(0, -164 * 1.25f, 1.25f));
    frame();
    twoFingers({10, 284}, {310, 284}, {140, 284}, {180, 284}, 40, false);
    EXPECT_LT(scale(), fit * 0.5);
    driver.touchUp({140, 284}, 0);
    driver.touchUp({180, 284}, 1);
    frames(0.3);
    EXPECT_NEAR(scale(), fit, 1e-4);

    // 3D: the eye moves along its axis, never below 100 nor above 1000.
    view->setMode3D(true);
    view->camera().eye()->setMatrix(eye(200, 150, 300, 0));
    frame();
    twoFingers({150, 284}, {170, 284}, {10, 284}, {310, 284}, 40);
    EXPECT_LT(cameraMatrix().m32, 300);
    EXPECT_GE(cameraMatrix().m32, 100);
    twoFingers({10, 284}, {310, 284}, {150, 284}, {170, 284}, 40);
    twoFingers({10, 284}, {310, 284}, {150, 284}, {170, 284}, 40);
    EXPECT_GT(cameraMatrix().m32, 300);
    EXPECT_LE(cameraMatrix().m32, 1000);
}

// A desktop's wheel (or a touchpad's pinch, or a key) is a pinch's step about the pointer that then ends: the
// map point under the pointer stays there, and the fit comes back past it as after a pinch.
TEST_F(MapGestures, WheelZoomsAboutThePointerAndTheFitHoldsAsAfterAPinch) {
    show(false);
    const double fit = view->camera().minimumScale();
    const Point pointer{80, 284}; // on the plan's middle row, which the bounds keep where it is
    const Point under = view->camera().worldPointFromScreenPoint(pointer, 0);
    EXPECT_TRUE(driver.wheel(pointer, 3));
    frames(0.3);
    EXPECT_NEAR(scale(), fit * std::pow(ui::kWheelZoomStep, 3), 1e-4 * fit);
    const Point still = view->camera().worldPointFromScreenPoint(pointer, 0);
    EXPECT_NEAR(still.x, under.x, 0.01 * std::abs(under.x) + 0.5);
    EXPECT_NEAR(still.y, under.y, 0.01 * std::abs(under.y) + 0.5);
    // Out past the fit: back to it.
    EXPECT_TRUE(driver.wheel(pointer, -8));
    frames(0.3);
    EXPECT_NEAR(scale(), fit, 1e-4);
    // In 3D the eye moves by a step a notch and keeps within its heights.
    view->setMode3D(true);
    view->camera().eye()->setMatrix(eye(200, 150, 800, 0));
    frame();
    for (int i = 0; i < 5; ++i)
        driver.wheel(pointer, 1);
    EXPECT_GE(cameraMatrix().m32, 100);
    EXPECT_LT(cameraMatrix().m32, 200);
    for (int i = 0; i < 10; ++i)
        driver.wheel(pointer, -1);
    EXPECT_LE(cameraMatrix().m32, 1000);
    EXPECT_GT(cameraMatrix().m32, 700);
}

TEST_F(MapGestures, RotationTurnsAboutTheFingersIn2DAndAboutTheirMapPointIn3D) {
    for (bool mode3D : {false, true}) {
        SCOPED_TRACE(mode3D ? "3D" : "2D");
        show(mode3D);
        if (mode3D)
            view->camera().eye()->setMatrix(eye(200, 450, 500, 0.5f));
        frame();
        const Point centre{160, 284};
        const Point held = view->camera().worldPointFromScreenPoint(centre, 0);
        turn(centre, 80, M_PI / 2, 96);
        frame();
        // The fingers move one at a time, so their midpoint wobbles a little about the centre.
        const Point now = view->camera().worldPointFromScreenPoint(centre, 0);
        EXPECT_NEAR(now.x, held.x, 1.5);
        EXPECT_NEAR(now.y, held.y, 1.5);
        // The plan turned a quarter turn with the fingers (on a flat plan the angle shows as it is).
        frame();
        const Point east = screenOf({held.x + 10, held.y});
        if (!mode3D) {
            EXPECT_NEAR(std::atan2(east.y - centre.y, east.x - centre.x), M_PI / 2, 0.05);
        }
    }

    // One finger turns nothing in 2D; in 3D any number turns.
    for (bool mode3D : {false, true}) {
        view->setMode3D(mode3D);
        const _HVMatrix4 m = cameraMatrix();
        auto rotation = std::make_shared<ui::RotationGestureRecognizer>();
        rotation->setState(ui::GestureState::Began);
        rotation->setRotation(0.5);
        view->handleRotation(*rotation);
        EXPECT_EQ(matricesNear(cameraMatrix(), m), !mode3D) << mode3D;
    }
}

TEST_F(MapGestures, DoubleTapZoomsInAtTheFitAndOutOtherwiseAndItsFirstTapIsATap) {
    show(false);
    const double fit = scale();
    const Point tapped = screenOf({200, 150});
    driver.doubleTap(tapped);
    EXPECT_NEAR(scale(), view->camera().maximumScale(), 1e-4);
    frame();
    const Point centred = screenOf({200, 150});
    EXPECT_NEAR(centred.x, 160, 0.01);
    EXPECT_NEAR(centred.y, 284, 0.01);
    EXPECT_EQ(heard, (std::vector<std::string>{"clear", "clear"})) << "each tap of the two is a tap";

    driver.doubleTap({100, 100});
    EXPECT_NEAR(scale(), fit, 1e-4);
    EXPECT_NEAR(view->camera().mapBounds().x(), 0, 1e-2);

    // Nothing in 3D.
    view->setMode3D(true);
    frame();
    const _HVMatrix4 m = cameraMatrix();
    driver.doubleTap({160, 284});
    EXPECT_TRUE(matricesNear(cameraMatrix(), m));
}

TEST_F(MapGestures, GeolocationHandsOffPansAndTurnsPastTheirThresholds) {
    show(false);
    view->camera().eye()->setMatrix(camera2D(100, 50, 0.5f));
    frame();
    int pans = 0, turns = 0;
    view->onGeolocPan = [&] { ++pans; };
    view->onGeolocRotation = [&] { ++turns; };
    view->setGeolocMode(1);
    const _HVMatrix4 m = cameraMatrix();
    driver.touchDown({100, 300});
    driver.touchMove({112, 300}); // Began: the map still moves by this
    EXPECT_NEAR(cameraMatrix().m30 - m.m30, -12 * 0.5, 1e-4);
    const _HVMatrix4 began = cameraMatrix();
    driver.touchMove({150, 300});
    driver.touchMove({187, 300}); // 75 from where the pan began: not beyond
    EXPECT_EQ(pans, 0);
    driver.touchMove({188, 300});
    driver.touchMove({190, 300});
    EXPECT_EQ(pans, 2) << "every event beyond 75 points";
    driver.touchUp({190, 300});
    EXPECT_EQ(pans, 3);
    EXPECT_TRUE(matricesNear(cameraMatrix(), began)) << "the map stays still";

    // Mode 1 turns the map normally; mode 2 hands the turn off beyond 30 degrees.
    turn({160, 284}, 80, M_PI / 4);
    EXPECT_EQ(turns, 0);
    EXPECT_FALSE(matricesNear(cameraMatrix(), began));
    view->setGeolocMode(2);
    auto heading = [&] { return std::atan2(cameraMatrix().m01, cameraMatrix().m00); };
    const double turned = heading();
    turn({160, 284}, 80, M_PI / 4, 24);
    EXPECT_GT(turns, 0);
    EXPECT_LT(turns, 24) << "only the events beyond 30 degrees";
    EXPECT_NEAR(std::fabs(heading() - turned), 0.1, 0.05) << "only the first step turns the map";
}

// Picking
// ------------------------------------------------------------------------------------------------

TEST_F(MapGestures, TapPicksBoothsByTheirOutlineAndClearsOnEmptyPlan) {
    show(false);
    const Point inside = screenOf({110, 110}, 10), inBoxOnly = screenOf({170, 170}, 10);
    tapAt(Point{inside.x, inside.y});
    tapAt(Point{inBoxOnly.x, inBoxOnly.y});
    const Point a = screenOf({40, 40}, 10);
    tapAt(Point{a.x, a.y});
    EXPECT_EQ(heard, (std::vector<std::string>{"booth Triangle", "clear", "booth Alpha"}));
    int selected = 0;
    for (const auto& b : view->scene().boothsGL())
        selected += b->selected();
    EXPECT_EQ(selected, 1) << "each tap clears the others";

    // 3D: booths are hit at the height of their tops.
    heard.clear();
    show(true);
    view->camera().eye()->setMatrix(eye(40, 250, 300, 0.6f));
    frame();
    const Point a3 = screenOf({40, 40}, 10);
    tapAt(Point{a3.x, a3.y});
    EXPECT_EQ(heard, (std::vector<std::string>{"booth Alpha"}));

    // A map without booths: every tap clears.
    heard.clear();
    store->map->setBooths(nullptr);
    show(false);
    tapAt(Point{a.x, a.y});
    EXPECT_EQ(heard, (std::vector<std::string>{"clear"}));
}

TEST_F(MapGestures, SpritesComeBeforeBoothsInTheOrderOfEachMode) {
    // Two pins on Alpha, the later drawn over the earlier; a point of interest and a flag there too, both
    // large enough to reach under the pins' bubbles.
    show(false, {pin("First", {40, 40}), pin("Second", {40, 40})});
    auto poi = bigPOI({40, 40});
    int flagTaps = 0;
    view->setPrevWaypoint(alpha, [&] { ++flagTaps; });
    enlarge(view->scene().startWaypointIndicatorGL());
    frame();

    const Point place = screenOf({40, 40}, 10);
    const Point underBubbles{place.x, place.y - 30};
    tapAt(underBubbles);
    EXPECT_EQ(flagTaps, 1) << "a flag with a touch block first";
    EXPECT_TRUE(heard.empty());
    // A flag without one falls through to the pins, the last first.
    view->setStartWaypoint(triangle);
    view->setStartWaypoint(alpha);
    ASSERT_FALSE(view->scene().startWaypointIndicatorGL()->onTouchBlock);
    enlarge(view->scene().startWaypointIndicatorGL());
    frame();
    tapAt(underBubbles);
    EXPECT_EQ(heard, (std::vector<std::string>{"pin Second"}));
    // With the pins off screen, the point of interest, selected.
    for (const auto& p : view->scene().pinsGL())
        view->scene().quadTreeNode()->removeObjectGL(p.get());
    frame();
    heard.clear();
    tapAt(underBubbles);
    EXPECT_EQ(heard, (std::vector<std::string>{"poi selected"}));
    EXPECT_TRUE(poi->selected());
    EXPECT_EQ(flagTaps, 1);
}

TEST_F(MapGestures, In3DTheNearestSpriteWinsAndEqualDepthsGoFlagPinPOI) {
    show(true, {pin("Pin", {40, 40})});
    view->camera().eye()->setMatrix(eye(40, 250, 300, 0.6f));
    auto poi = bigPOI({40, 40});
    frame();
    const Point place = screenOf({40, 40}, 10);
    const Point underBubble{place.x, place.y - 30};
    ASSERT_TRUE(poi->containsPoint(underBubble));
    tapAt(underBubble);
    EXPECT_EQ(heard, (std::vector<std::string>{"pin Pin"}))
        << "equal depth: the pin over the point of interest";

    int flagTaps = 0;
    view->setNextWaypoint(alpha, [&] { ++flagTaps; });
    enlarge(view->scene().destWaypointIndicatorGL());
    frame();
    tapAt(underBubble);
    EXPECT_EQ(flagTaps, 1) << "equal depth: the flag over the pin";
    EXPECT_EQ(heard.size(), 1u);

    // A point of interest nearer the eye that covers the same point wins over all three.
    auto nearer = bigPOI({40, 44});
    frame();
    ASSERT_TRUE(nearer->containsPoint(underBubble));
    EXPECT_GT(nearer->screenPos().z, view->scene().pinsGL()[0]->screenPos().z);
    tapAt(underBubble);
    EXPECT_TRUE(nearer->selected());
    EXPECT_FALSE(poi->selected());
    EXPECT_EQ(flagTaps, 1);
}

} // namespace
