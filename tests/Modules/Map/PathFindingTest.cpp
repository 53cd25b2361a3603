// The grid search: the cases that show its rules, small grids with routes worked out by hand, and a
// differential run against the plain sorted-list search on seeded random grids.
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
    std::vector<std::uint8_t> grid(200 * 200, 0);
    int asked = 0;
    HVPathFindingCancellation cancelAtTen{
        [](const void* count) { return ++*static_cast<int*>(const_cast<void*>(count)) > 10; }, &asked};
    HVPathFindingResult result = HVFindPath(grid.data(), 200, 200, {0, 0}, {199, 199}, kAll, cancelAtTen);
    EXPECT_EQ(result.outcome, HVPathFindingOutcome::Cancelled);
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(asked, 11);
}

TEST(PathFinding, FastOpenListMatchesThePlainSearchOnRandomGrids) {
    std::mt19937 random(2024);
    int found = 0, notFound = 0;
    for (int run = 0; run < 300; ++run) {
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
        ASSERT_EQ(text(fast.path), text(plain.path)) << "run " << run << ", " << w << " x " << h;
        (fast.outcome == HVPathFindingOutcome::Found ? found : notFound)++;
    }
    // Both outcomes were exercised often.
    EXPECT_GT(found, 100);
    EXPECT_GT(notFound, 30);
}

} // namespace
