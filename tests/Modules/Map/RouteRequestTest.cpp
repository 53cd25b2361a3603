// Route requests on the map view: searches on the queue, outcomes back on the main queue, the route kept for
// the ribbon and the alerts a person sees.
#include "MapViewSupport.h"
#include "RouteSearchSupport.h"

#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVMapWall.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Driver.h"
#include "tests/Platform/UI/ShownAlerts.h"

#include <future>
#include <thread>

namespace {

class CountingMapView : public TestMapView {
public:
    using TestMapView::TestMapView;
    std::vector<std::string> outcomes;
    // Outlives the view: what reached it, read after it is gone.
    std::shared_ptr<std::vector<std::string>> heard = std::make_shared<std::vector<std::string>>();
    void pathFindingDidFindPath(const std::vector<gfx::Point>& path) override {
        note("found " + std::to_string(path.size()));
        TestMapView::pathFindingDidFindPath(path);
    }
    void pathFindingDidNotFindAnyPath() override {
        note("not found");
        TestMapView::pathFindingDidNotFindAnyPath();
    }
    void pathFindingNotEnoughMemory() override {
        note("no memory");
        TestMapView::pathFindingNotEnoughMemory();
    }

private:
    void note(const std::string& outcome) {
        outcomes.push_back(outcome);
        heard->push_back(outcome);
    }
};

// Waits until the search runs on the queue's thread; false when it ended (or went away) first.
bool runs(const std::weak_ptr<fnd::Operation>& weak) {
    for (;;) {
        std::shared_ptr<fnd::Operation> search = weak.lock();
        if (!search || search->isFinished())
            return false;
        if (search->isExecuting())
            return true;
        std::this_thread::yield();
    }
}

class RouteRequests : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<RouteMapStore>(0.1f);
        pf = store->pf;
        layer = store->layer;
        a = store->a;
        b = store->b;
        c = store->c;
        view = std::make_shared<CountingMapView>(gfx::Rect{0, 0, 80, 60});
        view->setMap(store->map);
    }
    void TearDown() override {
        dismissShownAlerts();
        view.reset();
        store.reset();
    }

    std::shared_ptr<HVMapBooth> booth(const std::string& name, const gfx::Rect& r) {
        return store->booth(name, r);
    }

    // A closed wall ring around the rectangle, `thickness` map units wide, outside it.
    void ring(const gfx::Rect& r, double thickness) {
        const double t = thickness;
        const gfx::Rect sides[] = {{r.minX() - t, r.minY() - t, r.width() + 2 * t, t},
                                   {r.minX() - t, r.maxY(), r.width() + 2 * t, t},
                                   {r.minX() - t, r.minY(), t, r.height()},
                                   {r.maxX(), r.minY(), t, r.height()}};
        std::vector<gfx::Point> points;
        fnd::Bytes indices;
        for (const gfx::Rect& side : sides) {
            const auto first = std::uint16_t(points.size());
            points.insert(points.end(), {{side.minX(), side.minY()},
                                         {side.maxX(), side.minY()},
                                         {side.maxX(), side.maxY()},
                                         {side.minX(), side.maxY()}});
            for (int i : {0, 1, 2, 0, 2, 3}) {
                indices.push_back(std::uint8_t(first + i));
                indices.push_back(0);
            }
        }
        auto wall = HVMapWall::insertInManagedObjectContext(*store->context);
        wall->setPoints(fnd::Value(packPoints(points)));
        wall->setIndices(fnd::Value(indices));
        store->map->addWallsObject(wall);
    }

    // A grid of 1200 x 900 cells where Beta is walled in: its search visits every cell it can reach, long
    // enough to be caught running.
    void longSearchToBeta() {
        pf->setScaleValue(3);
        ring({290, 190, 40, 40}, 4);
        view->setStartWaypoint(a);
        view->setDestWaypoint(b);
        driver.settle(); // the grid is drawn and the search queued
    }

    // Lets the grid be drawn, the searches run and their outcomes arrive.
    void finish() { settleRouteSearches(driver, *view); }

    ui::Driver driver;
    std::unique_ptr<RouteMapStore> store;
    std::shared_ptr<HVMapPF> pf;
    std::shared_ptr<HVMapBooths> layer;
    std::shared_ptr<HVMapBooth> a, b, c;
    std::shared_ptr<CountingMapView> view;
};

TEST_F(RouteRequests, FoundRouteIsKeptAndArmsTheAutozoom) {
    view->setStartWaypoint(a);
    EXPECT_FALSE(view->path());
    view->setDestWaypoint(b);
    finish();
    EXPECT_EQ(view->outcomes.size(), 1u);
    ASSERT_TRUE(view->path());
    EXPECT_EQ(view->path()->front(), (gfx::Point{3, 3}));
    EXPECT_EQ(view->path()->back(), (gfx::Point{31, 21}));
    EXPECT_TRUE(view->autozoomOnPathFinding());
    EXPECT_FALSE(driver.find("No route was found between these two places."));

    // Clearing an end clears the route at once, without a search.
    view->setDestWaypoint(nullptr);
    EXPECT_FALSE(view->path());
    finish();
    EXPECT_EQ(view->outcomes.size(), 1u);
}

TEST_F(RouteRequests, SameObjectAtBothEndsClearsTheRouteWithoutAnAlert) {
    view->setStartWaypoint(a);
    view->setDestWaypoint(b);
    finish();
    ASSERT_TRUE(view->path());
    view->setDestWaypoint(a);
    EXPECT_FALSE(view->path());
    finish();
    EXPECT_EQ(view->outcomes.size(), 1u);
    EXPECT_FALSE(driver.find("No route was found between these two places."));
}

TEST_F(RouteRequests, NoRouteClearsItAndSaysSo) {
    view->setStartWaypoint(a);
    view->setDestWaypoint(b);
    finish();
    ASSERT_TRUE(view->path());
    // Another place in the same cell as the start: no route.
    auto near = booth("Delta", {29.5, 29.5, 2, 2});
    view->setDestWaypoint(near);
    finish();
    EXPECT_EQ(view->outcomes.back(), "not found");
    EXPECT_FALSE(view->path());
    EXPECT_TRUE(driver.find("No route was found between these two places."));
}

TEST_F(RouteRequests, NoGridSaysSoWithBothNamesAndKeepsTheRoute) {
    view->setStartWaypoint(a);
    view->setDestWaypoint(b);
    finish();
    ASSERT_TRUE(view->path());
    pf->setScaleValue(0); // a frame without cells
    view->setDestWaypoint(c);
    finish();
    EXPECT_EQ(view->outcomes.back(), "no memory");
    EXPECT_TRUE(view->path());
    EXPECT_TRUE(driver.find("There is not enough memory to compute the route from Alpha to Gamma."));
}

TEST_F(RouteRequests, TwoRequestsInOnePassBothRunInOrder) {
    view->setStartWaypoint(a);
    view->setDestWaypoint(b);
    view->setDestWaypoint(c);
    finish();
    ASSERT_EQ(view->outcomes.size(), 2u);
    ASSERT_TRUE(view->path());
    EXPECT_EQ(view->path()->back(), (gfx::Point{31, 5})) << "the later request reports last";
}

TEST_F(RouteRequests, AChangeCancelsTheRunningSearch) {
    longSearchToBeta();
    std::weak_ptr<fnd::Operation> first = view->lastPathFinding();
    ASSERT_TRUE(runs(first));
    view->setDestWaypoint(c);
    finish();
    ASSERT_EQ(view->outcomes.size(), 1u) << "the walled-in search said nothing";
    EXPECT_EQ(view->outcomes[0].rfind("found", 0), 0u);
    ASSERT_TRUE(view->path());
    EXPECT_EQ(view->path()->back(), (gfx::Point{930, 150}));
    EXPECT_FALSE(driver.find("No route was found between these two places."));
}

TEST_F(RouteRequests, ViewReleasedWhileItsSearchRunsHearsNothing) {
    longSearchToBeta();
    std::shared_ptr<fnd::Operation> search = view->lastPathFinding().lock();
    ASSERT_TRUE(runs(search));
    auto heard = view->heard;
    std::weak_ptr<CountingMapView> weak = view;
    view.reset(); // cancels the search and waits for it to stop
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(search->isCancelled());
    EXPECT_TRUE(search->isFinished());
    driver.settle();
    driver.wait(0.1);
    EXPECT_TRUE(heard->empty());
    EXPECT_FALSE(driver.find("No route was found between these two places."));
}

TEST_F(RouteRequests, OutcomeOnItsWayToAReleasedViewIsDropped) {
    // Two places in one cell: the search ends at once with "not found", which would show an alert.
    auto near = booth("Delta", {29.5, 29.5, 2, 2});
    // The search waits behind an operation that holds the serial queue: otherwise a busy machine could finish
    // it and deliver its outcome within the settle that queues it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto holder =
        view->pathFindingOperationQueue().addOperation([released](fnd::Operation&) { released.wait(); });
    while (!holder->isExecuting() && !holder->isFinished())
        std::this_thread::yield();
    view->setStartWaypoint(a);
    view->setDestWaypoint(near);
    driver.settle(); // the grid is drawn and the search queued
    EXPECT_TRUE(view->heard->empty());
    release.set_value();
    view->pathFindingOperationQueue().waitUntilAllOperationsAreFinished(); // its outcome is posted
    auto heard = view->heard;
    view.reset();
    driver.settle();
    EXPECT_TRUE(heard->empty());
    EXPECT_FALSE(driver.find("No route was found between these two places."));
}

} // namespace
