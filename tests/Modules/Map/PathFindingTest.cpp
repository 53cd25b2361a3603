// The grid search: the cases that show its rules, small grids with routes worked out by hand, and routes on
// seeded random grids and on halls, mazes and corridors set against the plain sorted-list search and the
// least cost a route can have.
#include "Modules/Map/HVPathFinding.h"
#include "PathFindingOracle.h"
#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A grid drawn in text: '#' blocked, anything else free; 'S' and 'D' mark the ends.
struct Grid {
    std::vector<std::uint8_t> cells;
    std::uint64_t width = 0, height = 0;
    HVPathFindingCell start, dest;

    Grid(std::initializer_list<const char*> rows) {
        height = rows.size();
        for (const char* row : rows) {
            std::string text(row);
            width = text.size();
            for (char c : text) {
                std::int64_t x = std::int64_t(cells.size() % width), y = std::int64_t(cells.size() / width);
                if (c == 'S')
                    start = {x, y};
                if (c == 'D')
                    dest = {x, y};
                cells.push_back(c == '#' ? 255 : 0);
            }
        }
    }
    HVPathFindingResult search(std::uint64_t directions) const {
        return HVFindPath(cells.data(), width, height, start, dest, directions);
    }
};

using Path = std::vector<gfx::Point>;
constexpr std::uint64_t kAll = 8;

std::string text(const Path& path) {
    std::string out;
    for (const gfx::Point& p : path)
        out += "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
    return out;
}

TEST(PathFinding, RoutesWorkedOutByHand) {
    struct Case {
        const char* name;
        Grid grid;
        std::uint64_t directions;
        Path expected; // empty: not found
    };
    const Case cases[] = {
        {"straight corridor", {"S....D"}, HVPathFindingStraight, {{0, 0}, {5, 0}}},
        {"straight corridor, all steps", {"S....D"}, kAll, {{0, 0}, {5, 0}}},
        {"straight corridor, diagonal steps", {"S....D"}, HVPathFindingDiagonal, {}},
        {"L-shaped corridor", {"S...", "###.", "###D"}, HVPathFindingStraight, {{0, 0}, {3, 0}, {3, 2}}},
        // Only the target cell of a diagonal step is tested.
        {"diagonal gap between blocked cells", {"S#", "#D"}, kAll, {{0, 0}, {1, 1}}},
        {"diagonal gap, straight steps", {"S#", "#D"}, HVPathFindingStraight, {}},
        {"diagonal steps keep their parity", {"SD.", "...", "..."}, HVPathFindingDiagonal, {}},
        {"diagonal steps zigzag", {"S.D", "...", "..."}, HVPathFindingDiagonal, {{0, 0}, {1, 1}, {2, 0}}},
        {"open square, all steps", {"S..", "...", "..D"}, kAll, {{0, 0}, {2, 2}}},
        // Two routes of one turn each: the one along the first row wins, as the search re-parents (2, 1)
        // to save a turn.
        {"open square, straight steps",
         {"S..", "...", "..D"},
         HVPathFindingStraight,
         {{0, 0}, {2, 0}, {2, 2}}},
        // No free L between the ends: a shortest route with two turns, the one the plain search takes; and
        // with the steps running up and to the left.
        {"two turns past blocked corners",
         {"S..#", "#...", "#..D"},
         HVPathFindingStraight,
         {{0, 0}, {2, 0}, {2, 2}, {3, 2}}},
        {"two turns past blocked corners, towards the top left",
         {"D..#", "#...", "#..S"},
         HVPathFindingStraight,
         {{3, 2}, {1, 2}, {1, 0}, {0, 0}}},
        // Equal length either way; a turn costs 1.001 times its step, so turning onto a straight step (1.001)
        // is cheaper than turning onto a diagonal one (1.4156): the diagonal goes first.
        {"the turn penalty picks the cheaper turn", {"S...", "...D"}, kAll, {{0, 0}, {1, 1}, {3, 1}}},
        {"ringed destination", {"S.....", ".###..", ".#D#..", ".###..", "......"}, kAll, {}},
    };
    for (const Case& c : cases) {
        const Grid& grid = c.grid;
        HVPathFindingResult result = grid.search(c.directions);
        if (c.expected.empty()) {
            EXPECT_EQ(result.outcome, HVPathFindingOutcome::NotFound) << c.name << ": " << text(result.path);
        } else {
            EXPECT_EQ(result.outcome, HVPathFindingOutcome::Found) << c.name;
            EXPECT_EQ(text(result.path), text(c.expected)) << c.name;
        }
        // The plain search agrees on every case.
        HVPathFindingResult reference =
            oracle::findPath(grid.cells.data(), grid.width, grid.height, grid.start, grid.dest, c.directions);
        EXPECT_EQ(reference.outcome, result.outcome) << c.name;
        EXPECT_EQ(text(reference.path), text(result.path)) << c.name;
    }
}

// Ends whose equally short routes tie, where the search may answer at once without searching: it must give
// exactly the route the plain search gives, the way there and the way back, with straight steps and with all
// eight. A free straight line, and an L along the sides of a free rectangle, whichever side is longer, with
// walls and booths just outside it.
TEST(PathFinding, TiedRoutesAreTheOnesThePlainSearchTakes) {
    struct Case {
        const char* name;
        Grid grid;
    };
    const Case cases[] = {
        {"across the longer", {"S.....", ".....D", "......"}},
        {"down the longer", {"S..", "...", "...", "..D", "..."}},
        {"square, down and right", {"S...", "....", "....", "...D"}},
        {"square, up and right", {"...D", "....", "....", "S..."}},
        {"one step each way", {"S.", ".D"}},
        {"one step each way, up and right", {".D", "S."}},
        {"one longer than the other", {"S......", ".......", ".......", ".......", ".......", "......D"}},
        {"walls hugging the rectangle", {"#######", "#S....#", "#.....#", "#....D#", "#######"}},
        {"booths off the far corners", {"#.....", ".S...#", "......", "#...D.", ".....#"}},
        {"aisle between booths", {"###.####", "##S.####", "...D....", "###.####"}},
        {"straight corridor between walls", {"########", "S......D", "########"}},
        {"straight line beside a booth", {"S.....", ".####.", "D....."}},
    };
    for (const Case& c : cases)
        for (bool back : {false, true})
            for (std::uint64_t directions : {std::uint64_t(HVPathFindingStraight), kAll}) {
                const std::string name = std::string(c.name) + (back ? ", back" : "") +
                                         (directions == kAll ? ", all steps" : ", straight");
                const Grid& g = c.grid;
                const HVPathFindingCell from = back ? g.dest : g.start, to = back ? g.start : g.dest;
                HVPathFindingResult ours =
                    HVFindPath(g.cells.data(), g.width, g.height, from, to, directions);
                HVPathFindingResult plain =
                    oracle::findPath(g.cells.data(), g.width, g.height, from, to, directions);
                ASSERT_EQ(ours.outcome, HVPathFindingOutcome::Found) << name;
                EXPECT_EQ(text(ours.path), text(plain.path)) << name;
                if (directions == HVPathFindingStraight) // a line or an L: the answer came without a search
                    EXPECT_LE(ours.path.size(), 3u) << name;
            }
}

TEST(PathFinding, EndsThatCannotBeSearched) {
    std::vector<std::string> log;
    fnd::LogSink previous = fnd::setLogSink([&](std::string_view line) { log.emplace_back(line); });
    Grid open({"S..", "...", "..D"});
    // Two ends in one cell.
    EXPECT_EQ(HVFindPath(open.cells.data(), 3, 3, {1, 1}, {1, 1}, kAll).outcome,
              HVPathFindingOutcome::NotFound);
    EXPECT_TRUE(log.empty());
    // Blocked ends, each with its line.
    Grid blocked({"#.#", "...", "..."});
    EXPECT_EQ(HVFindPath(blocked.cells.data(), 3, 3, {0, 0}, {1, 2}, kAll).outcome,
              HVPathFindingOutcome::NotFound);
    EXPECT_EQ(HVFindPath(blocked.cells.data(), 3, 3, {1, 2}, {2, 0}, kAll).outcome,
              HVPathFindingOutcome::NotFound);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Path Finding : start is inside an obstacle !");
    EXPECT_EQ(log[1], "Path Finding : destination is inside an obstacle !");
    // Ends outside the grid are not found, and nothing beyond it is read (AddressSanitizer watches the
    // exact-size buffer).
    for (HVPathFindingCell outside :
         {HVPathFindingCell{-1, 0}, {3, 0}, {0, 3}, {0, -1}, {1000000, 1000000}}) {
        std::vector<std::uint8_t> exact(open.cells);
        EXPECT_EQ(HVFindPath(exact.data(), 3, 3, outside, {1, 1}, kAll).outcome,
                  HVPathFindingOutcome::NotFound);
        EXPECT_EQ(HVFindPath(exact.data(), 3, 3, {1, 1}, outside, kAll).outcome,
                  HVPathFindingOutcome::NotFound);
    }
    // An empty grid has no cell at all.
    EXPECT_EQ(HVFindPath(nullptr, 0, 0, {0, 0}, {1, 1}, kAll).outcome, HVPathFindingOutcome::NotFound);
    fnd::setLogSink(previous);
}

TEST(PathFinding, CancelledSearchStopsWithoutARoute) {
    std::vector<std::uint8_t> open(200 * 200, 0);
    // Straight steps: the corners of both routes with one turn blocked, so that the route has to be searched.
    std::vector<std::uint8_t> cornersBlocked = open;
    cornersBlocked[199] = cornersBlocked[199 * 200] = 255;
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& grid;
        std::uint64_t directions;
    };
    const Case cases[] = {
        {"all steps", open, kAll},
        {"straight steps", cornersBlocked, HVPathFindingStraight},
    };
    for (const Case& c : cases) {
        int asked = 0;
        HVPathFindingCancellation cancelAtTen{
            [](const void* count) { return ++*static_cast<int*>(const_cast<void*>(count)) > 10; }, &asked};
        HVPathFindingResult result =
            HVFindPath(c.grid.data(), 200, 200, {0, 0}, {199, 199}, c.directions, cancelAtTen);
        EXPECT_EQ(result.outcome, HVPathFindingOutcome::Cancelled) << c.name;
        EXPECT_TRUE(result.path.empty()) << c.name;
        EXPECT_EQ(asked, 11) << c.name;
        // Not cancelled, the same search finds its route.
        EXPECT_EQ(HVFindPath(c.grid.data(), 200, 200, {0, 0}, {199, 199}, c.directions).outcome,
                  HVPathFindingOutcome::Found)
            << c.name;
    }
}

// What a route does on its grid: "" when it is sound (from the start to the destination in runs of one
// allowed step each, a corner only where the step changes, through free cells inside the grid), else the
// first fault; its length, and its cost with the turn penalty.
struct Walk {
    std::string fault;
    double length = 0, cost = 0;
};

Walk walk(const std::vector<std::uint8_t>& grid, std::uint64_t width, std::uint64_t height,
          HVPathFindingCell start, HVPathFindingCell dest, const Path& path, std::uint64_t directions) {
    Walk w;
    if (path.size() < 2 || path.front() != gfx::Point(double(start.x), double(start.y)) ||
        path.back() != gfx::Point(double(dest.x), double(dest.y)))
        return {"does not run from the start to the destination"};
    int lastX = 0, lastY = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const int dx = int(path[i].x - path[i - 1].x), dy = int(path[i].y - path[i - 1].y);
        const int n = std::max(std::abs(dx), std::abs(dy));
        const bool diagonal = dx != 0 && dy != 0;
        if (n == 0 || (diagonal && std::abs(dx) != std::abs(dy)))
            return {"a run that is not one step repeated, at corner " + std::to_string(i)};
        if ((diagonal && directions == HVPathFindingStraight) ||
            (!diagonal && directions == HVPathFindingDiagonal))
            return {"a step that is not allowed, at corner " + std::to_string(i)};
        const int sx = dx / n, sy = dy / n;
        if (i > 1 && sx == lastX && sy == lastY)
            return {"a corner where the route goes straight on, at corner " + std::to_string(i - 1)};
        for (int k = 1; k <= n; ++k) {
            const std::int64_t x = std::int64_t(path[i - 1].x) + sx * k,
                               y = std::int64_t(path[i - 1].y) + sy * k;
            if (x < 0 || y < 0 || x >= std::int64_t(width) || y >= std::int64_t(height) ||
                grid[std::uint64_t(y) * width + std::uint64_t(x)] != 0)
                return {"a blocked cell or one outside the grid at " + std::to_string(x) + "," +
                        std::to_string(y)};
        }
        const double step = diagonal ? 1.4142135381698608 : 1.0;
        w.length += n * step;
        w.cost += n * step + (i > 1 ? step * (1.0010000467300415 - 1) : 0);
        lastX = sx;
        lastY = sy;
    }
    return w;
}

// A found route is sound and as short as the plain search's. On straight steps it costs the least any route
// can, turns counted (never more than the plain search's); with diagonal steps the order in which cells are
// reached decides a few turns either way, so it costs the least within three turns.
void expectCostOfThePlainSearch(const std::vector<std::uint8_t>& grid, std::uint64_t w, std::uint64_t h,
                                HVPathFindingCell start, HVPathFindingCell dest, std::uint64_t directions,
                                const HVPathFindingResult& fast, const HVPathFindingResult& plain,
                                const std::string& name) {
    const Walk ours = walk(grid, w, h, start, dest, fast.path, directions);
    const Walk theirs = walk(grid, w, h, start, dest, plain.path, directions);
    ASSERT_EQ(ours.fault, "") << name << ": " << text(fast.path);
    EXPECT_NEAR(ours.length, theirs.length, 1e-9) << name;
    const double least = oracle::leastCost(grid.data(), w, h, start, dest, directions);
    if (directions == HVPathFindingStraight) {
        EXPECT_NEAR(ours.cost, least, 1e-9) << name;
    } else {
        EXPECT_GE(ours.cost, least - 1e-9) << name;
        EXPECT_LE(ours.cost, least + 3 * 1.4142135381698608 * 0.0010000467300415 + 1e-9) << name;
    }
}

TEST(PathFinding, RoutesOnRandomGridsAreSoundAndCostWhatThePlainSearchsCost) {
    std::mt19937 random(2024);
    int found = 0, notFound = 0;
    for (int run = 0; run < 600; ++run) {
        std::uniform_int_distribution<int> side(2, 64);
        const std::uint64_t w = side(random), h = side(random);
        const double blocked = std::uniform_real_distribution<double>(0, 0.4)(random);
        std::bernoulli_distribution wall(blocked);
        std::vector<std::uint8_t> grid(w * h);
        for (auto& cell : grid)
            cell = wall(random) ? 255 : 0;
        std::uniform_int_distribution<std::int64_t> x(0, std::int64_t(w) - 1), y(0, std::int64_t(h) - 1);
        HVPathFindingCell start{x(random), y(random)}, dest{x(random), y(random)};
        grid[start.y * w + start.x] = 0;
        if (run % 10 != 0) // now and then a blocked destination
            grid[dest.y * w + dest.x] = 0;
        const std::uint64_t directions = std::uint64_t(run % 3 == 0 ? 1 : run % 3 == 1 ? 2 : 8);
        HVPathFindingResult fast = HVFindPath(grid.data(), w, h, start, dest, directions);
        HVPathFindingResult plain = oracle::findPath(grid.data(), w, h, start, dest, directions);
        ASSERT_EQ(fast.outcome, plain.outcome) << "run " << run;
        if (fast.outcome != HVPathFindingOutcome::Found) {
            ++notFound;
            continue;
        }
        ++found;
        expectCostOfThePlainSearch(grid, w, h, start, dest, directions, fast, plain,
                                   "run " + std::to_string(run));
        // The same grid and ends give the same route again.
        ASSERT_EQ(text(HVFindPath(grid.data(), w, h, start, dest, directions).path), text(fast.path))
            << "run " << run;
    }
    // Both outcomes were exercised often.
    EXPECT_GT(found, 100);
    EXPECT_GT(notFound, 30);
}

// Grids shaped like the places routes are searched in, where long aisles and detours matter more than on
// random ones: each against the plain search and the least cost, with straight steps and with all eight.
TEST(PathFinding, RoutesThroughHallsMazesAndCorridorsCostWhatThePlainSearchsCost) {
    constexpr std::uint64_t side = 48;
    auto blank = [] { return std::vector<std::uint8_t>(side * side, 0); };
    auto block = [](std::vector<std::uint8_t>& g, std::uint64_t x0, std::uint64_t y0, std::uint64_t w,
                    std::uint64_t h) {
        for (std::uint64_t y = y0; y < y0 + h && y < side; ++y)
            for (std::uint64_t x = x0; x < x0 + w && x < side; ++x)
                g[y * side + x] = 255;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> grid;
        HVPathFindingCell start, dest;
    };
    std::vector<Case> cases;
    cases.push_back({"open room", blank(), {3, 5}, {44, 40}});
    {
        // A pillar on each corner of the two one-turn routes: many routes of two turns tie.
        auto g = blank();
        g[5 * side + 44] = g[40 * side + 3] = 255;
        cases.push_back({"open room, pillars on the corners", g, {3, 5}, {44, 40}});
    }
    {
        // Booths of 7 x 9 cells, aisles of 2.
        auto g = blank();
        for (std::uint64_t y = 2; y + 9 <= side; y += 11)
            for (std::uint64_t x = 2; x + 7 <= side; x += 9)
                block(g, x, y, 7, 9);
        cases.push_back({"hall of booths", g, {0, 0}, {47, 47}});
        cases.push_back({"hall of booths, aisle to aisle", g, {10, 1}, {28, 45}});
    }
    {
        // Walls every 6 cells both ways, one gap in each span.
        auto g = blank();
        std::mt19937 random(6);
        for (std::uint64_t line = 6; line < side; line += 6)
            for (std::uint64_t span = 0; span < side; span += 6) {
                const std::uint64_t across = span + std::uint64_t(random() % 5) + 1,
                                    down = span + random() % 5 + 1;
                for (std::uint64_t i = span; i < span + 6 && i < side; ++i) {
                    if (i != across)
                        g[line * side + i] = 255;
                    if (i != down)
                        g[i * side + line] = 255;
                }
            }
        cases.push_back({"maze", g, {0, 0}, {47, 47}});
    }
    {
        // Walls across the grid, open at alternate ends: the route doubles back all the way down.
        auto g = blank();
        for (std::uint64_t y = 3, i = 0; y < side; y += 4, ++i)
            block(g, i % 2 ? 2 : 0, y, side - 2, 1);
        cases.push_back({"serpentine corridor", g, {0, 0}, {40, 46}});
    }
    for (const Case& c : cases)
        for (std::uint64_t directions : {std::uint64_t(HVPathFindingStraight), kAll}) {
            const std::string name =
                std::string(c.name) + (directions == kAll ? ", all steps" : ", straight");
            HVPathFindingResult fast = HVFindPath(c.grid.data(), side, side, c.start, c.dest, directions);
            HVPathFindingResult plain =
                oracle::findPath(c.grid.data(), side, side, c.start, c.dest, directions);
            ASSERT_EQ(fast.outcome, HVPathFindingOutcome::Found) << name;
            ASSERT_EQ(plain.outcome, HVPathFindingOutcome::Found) << name;
            expectCostOfThePlainSearch(c.grid, side, side, c.start, c.dest, directions, fast, plain, name);
        }
}

} // namespace
