// The obstacle grid drawn on llvmpipe: its size from the frame, booths and walls blocking exactly their
// cells, the route ends' booths left free, row 0 at the frame's origin.
#include "MapViewSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVMapWall.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Platform/Foundation/JSON.h"
#include "tools/demoevent/Bzip2.h"

#include <algorithm>

namespace {

// A place that is a route end without being a booth.
class Spot : public HVMapWaypointProtocol {
public:
    explicit Spot(gfx::Point p) : position_(p) {}
    // A Spot has no map and only fixed names, so its position is all that differs from one Spot to
    // the next.
    std::shared_ptr<HVMap> waypointMap() override { return nullptr; }
    std::string waypointName() override { return "spot"; }
    std::string waypointLocationName() override { return "spot"; }
    gfx::Point waypointPosition() override { return position_; }

private:
    gfx::Point position_;
};

// Each test starts from a 400 x 300 map without booths or walls, whose path-finding frame covers
// only x 100 to 300 and y 50 to 150. The offset makes a mix-up of map and frame coordinates
// visible as blocked cells in the wrong place. At scale 0.1 a cell is 10 map units wide, which
// gives 20 x 10 cells.
class PathFindingGrid : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<TestMapStore>(400, 300, 10);
        auto pf = HVMapPF::insertInManagedObjectContext(*store->context);
        pf->setOrigin(fnd::Value::array({100.0, 50.0}));
        pf->setSize(fnd::Value::array({200.0, 100.0}));
        pf->setScaleValue(0.1f);
        pf->setDirValue(8);
        store->map->setPf(pf);
        layer = HVMapBooths::insertInManagedObjectContext(*store->context);
        store->map->setBooths(layer);
        // The grid is drawn with GL, so a context must be current before a test generates one. If
        // this assertion fails, GoogleTest skips the test body but still runs TearDown.
        context = gl::Context::create();
        ASSERT_TRUE(context && context->makeCurrent());
    }
    // Runs before the fixture's members are destroyed, so the context is no longer current when
    // the fixture lets go of it.
    void TearDown() override { gl::Context::clearCurrent(); }

    // Adds a rectangular booth to the layer the map already holds. It sets no waypoint position;
    // the route test does that itself for its two end booths.
    std::shared_ptr<HVMapBooth> addBooth(const gfx::Rect& r) {
        auto booth = HVMapBooth::insertInManagedObjectContext(*store->context);
        const gfx::Point corners[] = {
            {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
        booth->setPts(fnd::Value(packPoints(corners)));
        // Two triangles that share the diagonal from corner 0 to corner 2 and together fill the
        // rectangle.
        booth->setIndices(indexBytes({0, 1, 2, 0, 2, 3}));
        booth->setBbox(mapValueFromRect(r));
        layer->addBoothsObject(booth);
        return booth;
    }

    // The blocked cells as rows of '#' and '.'.
    static std::string picture(const std::vector<std::uint8_t>& grid, std::uint64_t w) {
        std::string out;
        // Any non-zero value prints as '#', so the picture tells where cells are blocked but not
        // with which value; other checks compare with 255. The width must not be 0, because the
        // line break is found by a remainder.
        for (std::size_t i = 0; i < grid.size(); ++i) {
            out += grid[i] ? '#' : '.';
            if ((i + 1) % w == 0)
                out += '\n';
        }
        return out;
    }

    std::unique_ptr<TestMapStore> store;
    std::shared_ptr<HVMapBooths> layer;
    std::shared_ptr<gl::Context> context;
};

TEST_F(PathFindingGrid, BoothsBlockExactlyTheirCellsUnlessTheyHoldARouteEnd) {
    auto frame = HVPathFindingFrame::of(*store->map);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 20u);
    EXPECT_EQ(frame->height, 10u);
    // (155 - 100) * 0.1 is 5.5 and (85 - 50) * 0.1 is 3.5, so the fractions are dropped. The next
    // point lies just outside the frame at -0.1 in both directions and still lands in cell 0, 0,
    // so cellOf alone doesn't tell that a point is outside.
    EXPECT_EQ(frame->cellOf({155, 85}), (HVPathFindingCell{5, 3}));
    EXPECT_EQ(frame->cellOf({99, 49}), (HVPathFindingCell{0, 0})) << "truncated towards zero";

    // Cells 5 to 7 across and 3 to 5 down; a booth in the first row of cells shows where row 0 is.
    auto booth = addBooth({150, 80, 30, 30});
    // Covers columns 18 and 19 of row 0 only. The picture would show it in the last line if the
    // rows came back bottom up.
    addBooth({280, 50, 20, 10});
    auto grid = HVGeneratePathFindingMap(*store->map, nullptr, nullptr);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->size(), 200u);
    EXPECT_EQ(picture(*grid, 20), "..................##\n"
                                  "....................\n"
                                  "....................\n"
                                  ".....###............\n"
                                  ".....###............\n"
                                  ".....###............\n"
                                  "....................\n"
                                  "....................\n"
                                  "....................\n"
                                  "....................\n");

    // The booth stays free as a route end, and when an end lies inside it.
    Spot inside({160, 90}), elsewhere({110, 60});
    // The booth is tried as start and as destination, first as the object itself and then through
    // a Spot at (160, 90) inside it. The first pair spells out its type so that the type of the
    // whole list can be deduced.
    for (auto [start, dest] :
         {std::pair<HVMapWaypointProtocol*, HVMapWaypointProtocol*>{booth.get(), &elsewhere},
          {&elsewhere, booth.get()},
          {&inside, &elsewhere},
          {&elsewhere, &inside}}) {
        auto free = HVGeneratePathFindingMap(*store->map, start, dest);
        ASSERT_TRUE(free);
        // Row 4, column 6 is the middle of the booth's 3 x 3 cells. Index 18 is row 0, column 18,
        // in the booth that holds neither end.
        EXPECT_EQ((*free)[4 * 20 + 6], 0);
        EXPECT_EQ((*free)[18], 255) << "the other booth still blocks";
    }
}

TEST_F(PathFindingGrid, WallsBlockFromTheirDoublePointsAndSkipTrianglesPastThem) {
    auto wall = HVMapWall::insertInManagedObjectContext(*store->context);
    // From y 120 to 130 the wall fills row 7, since (120 - 50) * 0.1 is 7, and it spans the
    // frame's full width of 20 cells.
    const gfx::Point points[] = {{100, 120}, {300, 120}, {300, 130}, {100, 130}};
    wall->setPoints(fnd::Value(packPoints(points)));
    // The second triangle names a fifth point that does not exist.
    wall->setIndices(indexBytes({0, 1, 2, 0, 2, 4, 0, 2, 3}));
    store->map->addWallsObject(wall);
    auto grid = HVGeneratePathFindingMap(*store->map, nullptr, nullptr);
    ASSERT_TRUE(grid);
    for (std::uint64_t x = 0; x < 20; ++x)
        EXPECT_EQ((*grid)[7 * 20 + x], 255) << x;
    // With the whole of row 7 checked above, a total of 20 means that no cell outside that row is
    // blocked.
    EXPECT_EQ(std::count(grid->begin(), grid->end(), 255), 20);
}

TEST_F(PathFindingGrid, FramesWithoutCellsGiveNoGrid) {
    auto pf = store->map->pf();
    pf->setScaleValue(0);
    EXPECT_FALSE(HVGeneratePathFindingMap(*store->map, nullptr, nullptr));
    // The scale is restored first, so that the negative width alone has to account for the missing
    // grid in the next check.
    pf->setScaleValue(0.1f);
    pf->setSize(fnd::Value::array({-5.0, 100.0}));
    EXPECT_FALSE(HVGeneratePathFindingMap(*store->map, nullptr, nullptr));
    store->map->setPf(nullptr);
    EXPECT_FALSE(HVGeneratePathFindingMap(*store->map, nullptr, nullptr));
}

TEST_F(PathFindingGrid, RouteBetweenTwoBoothsOnTheGrid) {
    // In cells, this booth takes columns 1 and 2, the block columns 5 and 6 in rows 0 to 7, and
    // the last booth columns 10 and 11. Only rows 8 and 9 lead past the block, so the route has to
    // go down and come back up.
    auto a = addBooth({110, 60, 20, 20});
    addBooth({150, 50, 20, 80}); // a block between them, open at the bottom
    auto b = addBooth({200, 60, 20, 20});
    a->setWaypointPosition({120, 70});
    b->setWaypointPosition({210, 70});
    auto frame = HVPathFindingFrame::of(*store->map);
    // Both booths are passed as route ends to keep their cells free; the search starts and
    // finishes inside them.
    auto grid = HVGeneratePathFindingMap(*store->map, a.get(), b.get());
    ASSERT_TRUE(grid);
    HVPathFindingResult route =
        HVFindPath(grid->data(), frame->width, frame->height, frame->cellOf({120, 70}),
                   frame->cellOf({210, 70}), std::uint64_t(frame->directions));
    // Has to stop the test on failure, because front() and back() below need a path that isn't
    // empty.
    ASSERT_EQ(route.outcome, HVPathFindingOutcome::Found);
    EXPECT_EQ(route.path.front(), (gfx::Point{2, 2}));
    EXPECT_EQ(route.path.back(), (gfx::Point{11, 2}));
    for (const gfx::Point& p : route.path)
        EXPECT_EQ((*grid)[std::size_t(p.y) * 20 + std::size_t(p.x)], 0);
}

// Every cell from one corner of the route to the next, both included: straight or diagonal runs.
std::vector<HVPathFindingCell> cellsAlong(const std::vector<gfx::Point>& path) {
    std::vector<HVPathFindingCell> cells;
    // Written as i + 1 < size, since size() - 1 would wrap around for an empty path.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const auto x0 = std::int64_t(path[i].x), y0 = std::int64_t(path[i].y);
        const auto x1 = std::int64_t(path[i + 1].x), y1 = std::int64_t(path[i + 1].y);
        // The sign of each difference gives the step from cell to cell: from (2, 2) to (5, 5) it
        // is (1, 1), taken 3 times.
        const std::int64_t dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        const std::int64_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        EXPECT_TRUE(std::abs(x1 - x0) == 0 || std::abs(y1 - y0) == 0 ||
                    std::abs(x1 - x0) == std::abs(y1 - y0))
            << "a run is straight or diagonal";
        // A run leaves out its last cell because the next run begins with it; the route's final
        // cell is added after the loop. The run above gives (2, 2), (3, 3) and (4, 4).
        for (std::int64_t k = 0; k < steps; ++k)
            cells.push_back({x0 + k * dx, y0 + k * dy});
    }
    if (!path.empty())
        cells.push_back({std::int64_t(path.back().x), std::int64_t(path.back().y)});
    return cells;
}

TEST(PathFindingDemoEvent, RouteBetweenTwoBoothsOfTheFirstMapOnItsGrid) {
    auto coordinator = store::Coordinator::create(eventModel());
    ASSERT_TRUE(coordinator->addInMemoryStore());
    auto context = store::Context::create(coordinator);
    auto event = HVEvent::insertInManagedObjectContext(*context);
    ImportOperation parser;
    parser.setEvent(event);
    auto module = HVMapModule::insertInManagedObjectContext(*context);
    auto text = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Modules.json");
    ASSERT_TRUE(text);
    std::optional<HVError> error;
    ASSERT_TRUE(module->parseJSON(fnd::parseJSON(*text)["modules"]["map"][0], &parser, 3, &error));
    std::shared_ptr<HVMap> map;
    for (const auto& m : module->maps())
        if (m->idValue() == 1)
            map = m;
    ASSERT_TRUE(map && map->booths());

    // The booth at the top-left corner of the hall and the one farthest from it.
    std::vector<std::shared_ptr<HVMapBooth>> booths = map->booths()->booths();
    ASSERT_GE(booths.size(), 100u);
    // The sum of the coordinates orders the booths along the diagonal from the top-left corner,
    // which is enough to pick two far ends.
    auto distance = [](const std::shared_ptr<HVMapBooth>& b) {
        const gfx::Point p = b->waypointPosition();
        return p.x + p.y;
    };
    // The size check above ensures there is something to dereference. On ties minmax_element gives
    // the first smallest and the last largest, so the two ends are different entries of the list.
    auto [first, last] = std::minmax_element(booths.begin(), booths.end(),
                                             [&](auto& a, auto& b) { return distance(a) < distance(b); });
    std::shared_ptr<HVMapBooth> start = *first, dest = *last;

    // The variable may share the namespace's name: lookup of a name before :: ignores variables.
    auto gl = gl::Context::create();
    ASSERT_TRUE(gl && gl->makeCurrent());
    const auto frame = HVPathFindingFrame::of(*map);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 200u);
    EXPECT_EQ(frame->height, 160u);
    auto grid = HVGeneratePathFindingMap(*map, start.get(), dest.get());
    // The grid is already in ordinary memory and the search only reads that, so GL isn't needed
    // from here on.
    gl::Context::clearCurrent();
    ASSERT_TRUE(grid);
    // The hall's walls close it and the other booths stand in it.
    EXPECT_EQ((*grid)[0], 255);
    EXPECT_EQ((*grid)[grid->size() - 1], 255);
    const auto blocked = std::count(grid->begin(), grid->end(), 255);
    // More than 10666 of the 32000 cells, so the search has real obstacles to deal with.
    EXPECT_GT(blocked, 200 * 160 / 3);

    const HVPathFindingCell from = frame->cellOf(start->waypointPosition());
    const HVPathFindingCell to = frame->cellOf(dest->waypointPosition());
    HVPathFindingResult route =
        HVFindPath(grid->data(), frame->width, frame->height, from, to, std::uint64_t(frame->directions));
    ASSERT_EQ(route.outcome, HVPathFindingOutcome::Found);
    EXPECT_EQ(route.path.front(), (gfx::Point{double(from.x), double(from.y)}));
    EXPECT_EQ(route.path.back(), (gfx::Point{double(to.x), double(to.y)}));
    // On an empty grid one diagonal and one straight run join any two cells, which makes at most
    // three points.
    EXPECT_GT(route.path.size(), 3u) << "the route turns around the booths between the two";
    // It walks through free cells only: out of the start booth, along the aisles, into the destination.
    for (const HVPathFindingCell& cell : cellsAlong(route.path))
        EXPECT_EQ((*grid)[std::size_t(cell.y) * frame->width + std::size_t(cell.x)], 0)
            << cell.x << ", " << cell.y;
    // No other booth is crossed.
    for (const HVPathFindingCell& cell : cellsAlong(route.path)) {
        // Half a cell is added to test the middle of the cell rather than a corner it shares with
        // its neighbours: at scale 0.1, cell 5 gives 55.
        const gfx::Point centre{(double(cell.x) + 0.5) / frame->scale, (double(cell.y) + 0.5) / frame->scale};
        for (const auto& booth : booths) {
            // The route begins and ends inside these two, so their cells are expected on it.
            if (booth != start && booth != dest) {
                EXPECT_FALSE(booth->containsPoint(centre)) << booth->name();
            }
        }
    }
}

} // namespace
