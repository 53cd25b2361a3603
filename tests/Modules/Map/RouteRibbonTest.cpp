// The route ribbon and its flags: geometry and colours along the route, a constant width on the screen,
// buffers kept for the same route, the scrolling texture, and the ends' flags on the map view.
#include "MapViewSupport.h"
#include "RouteSearchSupport.h"

#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/UI/Driver.h"

namespace {

using RibbonPath = HVMapPathGL::Path;

RibbonPath pathOf(std::vector<gfx::Point> points) {
    return std::make_shared<const std::vector<gfx::Point>>(std::move(points));
}

std::uint32_t vertexRgba(const HVPathVertex& v) {
    return std::uint32_t(v.red) << 24 | std::uint32_t(v.green) << 16 | std::uint32_t(v.blue) << 8 | v.alpha;
}

// Counts the searches that reported.
class RouteMapView : public TestMapView {
public:
    using TestMapView::TestMapView;
    int outcomes = 0;
    void pathFindingDidFindPath(const std::vector<gfx::Point>& path) override {
        ++outcomes;
        TestMapView::pathFindingDidFindPath(path);
    }
    void pathFindingDidNotFindAnyPath() override {
        ++outcomes;
        TestMapView::pathFindingDidNotFindAnyPath();
    }

protected:
    // The ribbon's own scrolling asks for frames here.
    bool updatePath() override { return HVMapGLView::updatePath(); }
};

class RouteRibbon : public ::testing::Test {
protected:
    void SetUp() override {
        searchApplicationImages();
        clock = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock);
        store = std::make_unique<RouteMapStore>(0.5f);
        a = store->a;
        b = store->b;
        c = store->c;
        view = std::make_shared<RouteMapView>(gfx::Rect{0, 0, 160, 120});
        view->layoutIfNeeded();
        view->setMap(store->map);
        view->setWallHeight(10);
        view->scene().addPath();
    }
    void TearDown() override {
        view.reset();
        store.reset();
        fnd::Clock::setCurrent(nullptr);
    }

    // Lets the grid be drawn, the searches run and their outcomes arrive.
    void finish() { settleRouteSearches(driver, *view); }

    // Rows of the frame's column x (pixels) that the ribbon covers.
    static int coveredRows(const gfx::ImagePtr& frame, int x) {
        int rows = 0;
        for (int y = 0; y < frame->pixelHeight(); ++y)
            rows += (rgbaAt(frame, x, y) & 0xff) != 0;
        return rows;
    }

    ui::Driver driver;
    std::shared_ptr<fnd::VirtualClock> clock;
    std::unique_ptr<RouteMapStore> store;
    std::shared_ptr<HVMapBooth> a, b, c;
    std::shared_ptr<RouteMapView> view;
};

TEST_F(RouteRibbon, TakesTheMapsFrameAndItsTexture) {
    const auto& ribbon = view->scene().pathGL();
    ASSERT_TRUE(ribbon);
    EXPECT_EQ(ribbon->pfScale(), 0.5);
    EXPECT_EQ(ribbon->wallHeight(), 10);
    ASSERT_TRUE(ribbon->texturePath());
    EXPECT_NE(ribbon->texturePath()->name(), 0u);
    EXPECT_EQ(ribbon->texturePath()->pathOrUrl(), "path");
}

TEST_F(RouteRibbon, NoPathDrawsNothingAndNeverAsksAFrame) {
    HVMapPathGL& ribbon = *view->scene().pathGL();
    for (int tick = 0; tick < 12; ++tick)
        EXPECT_FALSE(ribbon.update());
    gl::CallRecorder recorder;
    ribbon.setScale(1);
    ribbon.draw();
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
    // A single point has no segment: no geometry either.
    ribbon.setPath(pathOf({{3, 3}}));
    EXPECT_TRUE(ribbon.pointColorUVs().empty());
    ribbon.draw();
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
}

TEST_F(RouteRibbon, ColoursRunFromGreenToRedAlongTheLength) {
    HVMapPathGL& ribbon = *view->scene().pathGL();
    ribbon.setPath(pathOf({{0, 0}, {10, 0}}));
    ASSERT_EQ(ribbon.pointColorUVs().size(), 4u);
    EXPECT_EQ(ribbon.indices(), (std::vector<std::uint16_t>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[0]), 0x00b400ffu);
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[1]), 0x00b400ffu);
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[3]), 0xff0000ffu);
    EXPECT_EQ(ribbon.pointColorUVs()[0].s, 0);
    EXPECT_EQ(ribbon.pointColorUVs()[1].s, 1);

    // An L of two legs of 30 and 10 cells plus one of 20: half the length lies at the end of the first leg.
    ribbon.setPath(pathOf({{0, 0}, {30, 0}, {30, 10}, {10, 10}}));
    EXPECT_EQ(ribbon.pathLength(), 60);
    ASSERT_EQ(ribbon.pointColorUVs().size(), 12u);
    ASSERT_EQ(ribbon.indices().size(), 18u);
    EXPECT_EQ(ribbon.indices()[12], 8);
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[2]), 0x7f5a00ffu) << "(127, 90, 0) at the middle";
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[4]), 0x7f5a00ffu) << "the next segment starts where it ended";
    EXPECT_EQ(vertexRgba(ribbon.pointColorUVs()[11]), 0xff0000ffu);
}

TEST_F(RouteRibbon, SameArrayKeepsTheBuffersAndAnEqualOneRebuildsThem) {
    HVMapPathGL& ribbon = *view->scene().pathGL();
    RibbonPath path = pathOf({{0, 0}, {10, 0}});
    ribbon.setPath(path);
    ribbon.computeOutline(1);
    EXPECT_EQ(ribbon.pointColorUVs()[2].t, 5) << "the texture repeats once per ribbon width";
    ribbon.setPath(path);
    EXPECT_EQ(ribbon.pointColorUVs()[2].t, 5) << "kept";
    ribbon.setPath(pathOf({{0, 0}, {10, 0}}));
    EXPECT_EQ(ribbon.pointColorUVs()[2].t, 0) << "rebuilt";
}

TEST_F(RouteRibbon, EightPointsWideAtAnyZoomIn2D) {
    HVMapPathGL& ribbon = *view->scene().pathGL();
    // Across the view at map y = 100 (cells of two map units, points at their centres).
    ribbon.setPath(pathOf({{0, 49.5}, {200, 49.5}}));
    // The rows of pixels (two a point) the ribbon covers across the view's middle at a zoom.
    auto rowsAt = [&](float unitsPerPoint) {
        view->camera().eye()->setMatrix(
            camera2D(200 - 80 * unitsPerPoint, 100 - 60 * unitsPerPoint, unitsPerPoint));
        view->redraw();
        view->draw();
        gfx::ImagePtr frame = view->screenshot();
        return frame ? coveredRows(frame, 160) : -1;
    };
    for (float unitsPerPoint : {0.5f, 1.0f, 2.5f})
        EXPECT_NEAR(rowsAt(unitsPerPoint), 16, 1) << "8 points at " << unitsPerPoint << " units a point";
    // In a view that frames its content for reading the ribbon keeps to aisles (1.2 cells of 2 map units
    // each side of the route): zoomed out it narrows to 4.8 map units, zoomed in it stays 8 points wide.
    view->camera().setFramesContent(true);
    for (auto [unitsPerPoint, rows] : {std::pair{0.5f, 16.0}, std::pair{2.5f, 4.8 / 2.5 * 2}})
        EXPECT_NEAR(rowsAt(unitsPerPoint), rows, 1) << unitsPerPoint << " units a point";
}

TEST_F(RouteRibbon, TextureScrollsAFifthEveryFifthTick) {
    HVMapPathGL& ribbon = *view->scene().pathGL();
    ribbon.setPath(pathOf({{0, 0}, {10, 0}}));
    for (int tick = 1; tick <= 4; ++tick)
        EXPECT_FALSE(ribbon.update()) << tick;
    EXPECT_TRUE(ribbon.update());
    EXPECT_NEAR(ribbon.textureAnimOffset(), 0.2, 1e-6);
    for (int tick = 0; tick < 20; ++tick)
        ribbon.update();
    EXPECT_NEAR(ribbon.textureAnimOffset(), 0, 1e-6) << "wraps within [0, 1)";
}

TEST_F(RouteRibbon, BothEndsStartASearchAndTheRibbonShowsOnTheNextFramesScrolling) {
    // The map scaled to the view, whole.
    view->camera().eye()->setMatrix(camera2D(0, 0, 2.5f));
    view->setStartWaypoint(a);
    finish();
    EXPECT_EQ(view->outcomes, 0);
    view->draw();
    view->draw();
    gfx::ImagePtr flagOnly = view->screenshot();
    ASSERT_TRUE(flagOnly);
    view->setDestWaypoint(b);
    finish();
    ASSERT_TRUE(view->scene().pathGL()->path());
    EXPECT_EQ(view->scene().pathGL()->path()->front(), (gfx::Point{15, 15}));
    view->draw();
    view->draw();
    gfx::ImagePtr first = view->screenshot();
    ASSERT_TRUE(first);
    const int frames = view->frames;
    // The scrolling asks a frame every fifth tick.
    for (int tick = 0; tick < 6; ++tick)
        view->draw();
    EXPECT_EQ(view->frames, frames + 1);
    gfx::ImagePtr later = view->screenshot();
    EXPECT_NE(flagOnly->pngData(), first->pngData()) << "the ribbon shows";
    EXPECT_NE(first->pngData(), later->pngData()) << "and scrolls";

    // Clearing an end clears the ribbon.
    view->setDestWaypoint(nullptr);
    EXPECT_FALSE(view->scene().pathGL()->path());
}

TEST_F(RouteRibbon, FlagsStandOnTheEndsAndAreReplacedByEveryNewRole) {
    view->setStartWaypoint(a);
    auto flag = view->scene().startWaypointIndicatorGL();
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->image(), view->scene().startFlagImage());
    EXPECT_FALSE(flag->onTouchBlock);
    EXPECT_EQ(flag->matrix().m30, 30);
    EXPECT_EQ(flag->matrix().m31, 30);
    EXPECT_EQ(flag->matrix().m32, 10) << "at wall height";
    view->setDestWaypoint(b);
    EXPECT_EQ(view->scene().destWaypointIndicatorGL()->image(), view->scene().destFlagImage());
    finish();
    EXPECT_EQ(view->outcomes, 1);

    // The same start again: nothing, no search.
    view->setStartWaypoint(a);
    EXPECT_EQ(view->scene().startWaypointIndicatorGL(), flag);
    finish();
    EXPECT_EQ(view->outcomes, 1);

    // The current start as a previous-map end: a tappable flag, still no search.
    int taps = 0;
    view->setPrevWaypoint(a, [&] { ++taps; });
    ASSERT_NE(view->scene().startWaypointIndicatorGL(), flag);
    EXPECT_EQ(view->scene().startWaypointIndicatorGL()->image(), view->scene().prevFlagImage());
    ASSERT_TRUE(view->scene().startWaypointIndicatorGL()->onTouchBlock);
    finish();
    EXPECT_EQ(view->outcomes, 1);

    // A different start replaces even a previous-map flag with a plain one, and searches again.
    view->setStartWaypoint(c);
    EXPECT_EQ(view->scene().startWaypointIndicatorGL()->image(), view->scene().startFlagImage());
    EXPECT_FALSE(view->scene().startWaypointIndicatorGL()->onTouchBlock);
    finish();
    EXPECT_EQ(view->outcomes, 2);

    view->setNextWaypoint(b, [&] { ++taps; });
    EXPECT_EQ(view->scene().destWaypointIndicatorGL()->image(), view->scene().nextFlagImage());
    view->setNextWaypoint(nullptr, [&] { ++taps; });
    EXPECT_FALSE(view->scene().destWaypointIndicatorGL()) << "no end, no flag";
    EXPECT_EQ(taps, 0);
}

} // namespace
