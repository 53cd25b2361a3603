// The grid search against Boost.Graph's astar_search on the same 1024 x 1024 grids and ends: 25 % blocked at
// random (and 32 %, straight steps only), a maze, and an exhibition hall of booths and aisles, corner to corner,
// and the hall from one side aisle to the other, each with straight steps only (Boost's grid_graph) and with all
// eight (a graph of the free cells with diagonal edges, built outside the timing). Boost uses the straight-line
// estimate. Beside them a tight hand-written search (the peer) with the Manhattan or octile estimate. Boost and
// the peer find some shortest route; ours finds a shortest route that also keeps its turns few (each costs 0.001
// of its step), the fewest on straight steps: all three lengths must agree ("cost"; "turns" counts ours). Goal:
// ours at most half Boost.Graph's time ("ratio") and at most the peer's ("vsPeer") in every scenario, medians of 5
// interleaved rounds in the searching thread's CPU time.
#include "Modules/Map/HVPathFinding.h"
#include "bench/FixedCount.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <time.h>
#include <vector>

namespace {

constexpr std::uint64_t kSide = 1024;
using Grid = std::vector<std::uint8_t>;

Grid randomGrid(double share = 0.25) {
    Grid grid(kSide * kSide);
    std::mt19937 random(25);
    std::bernoulli_distribution blocked(share);
    for (auto& cell : grid)
        cell = blocked(random) ? 255 : 0;
    return grid;
}

// Walls every 8 cells across and down, each with a gap at a seeded place in every span of 8.
Grid mazeGrid() {
    Grid grid(kSide * kSide, 0);
    std::mt19937 random(8);
    std::uniform_int_distribution<int> gap(1, 7);
    for (std::uint64_t line = 8; line < kSide; line += 8)
        for (std::uint64_t span = 0; span < kSide; span += 8) {
            const std::uint64_t openAcross = span + gap(random), openDown = span + gap(random);
            for (std::uint64_t i = span; i < span + 8 && i < kSide; ++i) {
                if (i != openAcross)
                    grid[line * kSide + i] = 255; // a row of wall
                if (i != openDown)
                    grid[i * kSide + line] = 255; // a column of wall
            }
        }
    return grid;
}

// 20 x 12 booths with 4-cell aisles between them and around them.
Grid hallGrid() {
    Grid grid(kSide * kSide, 0);
    const std::uint64_t aisle = 4, columns = 20, rows = 12;
    const std::uint64_t boothW = (kSide - aisle * (columns + 1)) / columns;
    const std::uint64_t boothH = (kSide - aisle * (rows + 1)) / rows;
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < columns; ++c) {
            const std::uint64_t x0 = aisle + c * (boothW + aisle), y0 = aisle + r * (boothH + aisle);
            for (std::uint64_t y = y0; y < y0 + boothH; ++y)
                std::fill_n(grid.begin() + std::ptrdiff_t(y * kSide + x0), boothW, 255);
        }
    return grid;
}

// Corner to corner, unless a scenario says otherwise.
const HVPathFindingCell kStart{0, 0}, kDest{kSide - 1, kSide - 1};

// Our route's length without the turn penalty: its segments are straight or diagonal runs.
double routeLength(const std::vector<gfx::Point>& path) {
    double length = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double dx = std::fabs(path[i].x - path[i - 1].x), dy = std::fabs(path[i].y - path[i - 1].y);
        length += dx == 0 || dy == 0 ? dx + dy : dx * double(float(std::sqrt(2.0)));
    }
    return length;
}

struct FoundGoal {};

template <typename Vertex> class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(Vertex goal) : goal_(goal) {}
    template <typename Graph> void examine_vertex(Vertex u, const Graph&) {
        if (u == goal_)
            throw FoundGoal();
    }

private:
    Vertex goal_;
};

double euclidean(std::size_t v, HVPathFindingCell dest) {
    const double dx = double(dest.x) - double(v % kSide), dy = double(dest.y) - double(v / kSide);
    return std::sqrt(dx * dx + dy * dy);
}

// Boost on straight steps: the grid graph with blocked cells filtered out.
struct BoostStraight {
    using Base = boost::grid_graph<2>;
    using Vertex = boost::graph_traits<Base>::vertex_descriptor;
    struct Free {
        const Grid* grid = nullptr;
        bool operator()(const Vertex& v) const { return (*grid)[v[1] * kSide + v[0]] == 0; }
    };
    using Graph = boost::filtered_graph<Base, boost::keep_all, Free>;

    const Grid& grid;
    Base base{{{kSide, kSide}}};
    Graph graph{base, boost::keep_all(), Free{&grid}};

    explicit BoostStraight(const Grid& g) : grid(g) {}

    double search(HVPathFindingCell from, HVPathFindingCell to) const {
        const std::size_t n = kSide * kSide;
        std::vector<double> distance(n), cost(n);
        std::vector<Vertex> predecessor(n);
        auto index = get(boost::vertex_index, base);
        auto weight = boost::make_function_property_map<boost::graph_traits<Base>::edge_descriptor>(
            [](const boost::graph_traits<Base>::edge_descriptor&) { return 1.0; });
        const Vertex start{{std::size_t(from.x), std::size_t(from.y)}};
        const Vertex goal{{std::size_t(to.x), std::size_t(to.y)}};
        auto heuristic = [&](Vertex v) { return euclidean(v[1] * kSide + v[0], to); };
        struct Heuristic : boost::astar_heuristic<Graph, double> {
            std::function<double(Vertex)> f;
            double operator()(Vertex v) const { return f(v); }
        } h;
        h.f = heuristic;
        try {
            boost::astar_search(
                graph, start, h,
                boost::visitor(GoalVisitor<Vertex>(goal))
                    .weight_map(weight)
                    .vertex_index_map(index)
                    .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                    .rank_map(boost::make_iterator_property_map(cost.begin(), index))
                    .predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index)));
        } catch (const FoundGoal&) {
            return distance[index[goal]];
        }
        return -1;
    }
};

// Boost on all eight steps: the free cells with straight and diagonal edges.
struct BoostAll {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, double>>;
    using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
    Graph graph{kSide * kSide};

    explicit BoostAll(const Grid& grid) {
        const double diagonal = double(float(std::sqrt(2.0)));
        for (std::uint64_t y = 0; y < kSide; ++y)
            for (std::uint64_t x = 0; x < kSide; ++x) {
                if (grid[y * kSide + x])
                    continue;
                auto link = [&](std::int64_t nx, std::int64_t ny, double w) {
                    if (nx < 0 || ny < 0 || nx >= std::int64_t(kSide) || ny >= std::int64_t(kSide) ||
                        grid[std::uint64_t(ny) * kSide + std::uint64_t(nx)])
                        return;
                    boost::add_edge(y * kSide + x, std::uint64_t(ny) * kSide + std::uint64_t(nx), w, graph);
                };
                link(std::int64_t(x) + 1, std::int64_t(y), 1);
                link(std::int64_t(x), std::int64_t(y) + 1, 1);
                link(std::int64_t(x) + 1, std::int64_t(y) + 1, diagonal);
                link(std::int64_t(x) - 1, std::int64_t(y) + 1, diagonal);
            }
    }

    double search(HVPathFindingCell from, HVPathFindingCell to) const {
        const std::size_t n = num_vertices(graph);
        std::vector<double> distance(n), cost(n);
        std::vector<Vertex> predecessor(n);
        struct Heuristic : boost::astar_heuristic<Graph, double> {
            HVPathFindingCell to;
            double operator()(Vertex v) const { return euclidean(v, to); }
        };
        const Vertex goal = Vertex(to.y * kSide + to.x);
        try {
            boost::astar_search(graph, Vertex(from.y * kSide + from.x), Heuristic{{}, to},
                                boost::visitor(GoalVisitor<Vertex>(goal))
                                    .distance_map(distance.data())
                                    .rank_map(cost.data())
                                    .predecessor_map(predecessor.data()));
        } catch (const FoundGoal&) {
            return distance[goal];
        }
        return -1;
    }
};

// The hand-written peer: a binary heap over flat arrays, all of them set up anew for each search (the reset
// of the 1M cells is timed), the Manhattan estimate on straight steps and the octile one on all eight, ties
// on f broken towards the smaller estimate. It finds a shortest route with no turn penalty: its cost.
double peerSearch(const Grid& grid, std::uint64_t directions, HVPathFindingCell from, HVPathFindingCell to) {
    struct Open {
        double f, h;
        std::uint32_t node;
        bool operator>(const Open& o) const { return f > o.f || (f == o.f && h > o.h); }
    };
    const std::size_t n = kSide * kSide;
    const bool eight = directions != HVPathFindingStraight;
    const double diagonal = double(float(std::sqrt(2.0)));
    std::vector<double> g(n, std::numeric_limits<double>::infinity());
    std::vector<std::uint8_t> closed(n, 0);
    std::vector<Open> heap;
    heap.reserve(1 << 16);
    auto estimate = [&](std::int64_t x, std::int64_t y) {
        const double dx = double(std::abs(std::int64_t(to.x) - x)),
                     dy = double(std::abs(std::int64_t(to.y) - y));
        return eight ? std::max(dx, dy) + (diagonal - 1) * std::min(dx, dy) : dx + dy;
    };
    const std::uint32_t start = std::uint32_t(from.y * kSide + from.x),
                        goal = std::uint32_t(to.y * kSide + to.x);
    g[start] = 0;
    heap.push_back({estimate(from.x, from.y), estimate(from.x, from.y), start});
    constexpr int dxs[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dys[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const Open top = heap.back();
        heap.pop_back();
        if (closed[top.node])
            continue;
        if (top.node == goal)
            return g[goal];
        closed[top.node] = 1;
        const std::int64_t x = top.node % kSide, y = top.node / kSide;
        for (int k = 0; k < (eight ? 8 : 4); ++k) {
            const std::int64_t nx = x + dxs[k], ny = y + dys[k];
            if (nx < 0 || ny < 0 || nx >= std::int64_t(kSide) || ny >= std::int64_t(kSide))
                continue;
            const std::uint32_t next = std::uint32_t(ny * std::int64_t(kSide) + nx);
            if (grid[next] || closed[next])
                continue;
            const double newG = g[top.node] + (k < 4 ? 1.0 : diagonal);
            if (newG >= g[next])
                continue;
            g[next] = newG;
            const double h = estimate(nx, ny);
            heap.push_back({newG + h, h, next});
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
    }
    return -1;
}

// The searching thread's CPU time: on a shared machine the wall time of one search swings with the load.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median of the values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F> double timedMilliseconds(F&& run) {
    const double begin = threadMilliseconds();
    run();
    return threadMilliseconds() - begin;
}

template <typename Boost>
void scenario(benchmark::State& state, Grid grid, std::uint64_t directions, HVPathFindingCell from = kStart,
              HVPathFindingCell to = kDest) {
    grid[from.y * kSide + from.x] = 0;
    grid[to.y * kSide + to.x] = 0;
    const Boost boost(grid);
    // Rounds of the three searches one after the other, so that a change of load on the machine falls on all
    // three alike; medians of each. SARVIK_FLOOR_ROUNDS=N sets the rounds (1 checks that everything runs).
    const char* roundsSet = std::getenv("SARVIK_FLOOR_ROUNDS");
    const int rounds = roundsSet && *roundsSet ? std::max(1, std::atoi(roundsSet)) : 5;
    std::vector<double> boostTimes, peerTimes, oursTimes;
    double boostCost = 0, peerCost = 0;
    HVPathFindingResult result;
    for (int round = 0; round < rounds; ++round) {
        boostTimes.push_back(timedMilliseconds([&] { boostCost = boost.search(from, to); }));
        peerTimes.push_back(timedMilliseconds([&] { peerCost = peerSearch(grid, directions, from, to); }));
        oursTimes.push_back(
            timedMilliseconds([&] { result = HVFindPath(grid.data(), kSide, kSide, from, to, directions); }));
    }
    const double boostMs = median(boostTimes), peerMs = median(peerTimes), oursMs = median(oursTimes);
    for (auto _ : state) {
        result = HVFindPath(grid.data(), kSide, kSide, from, to, directions);
        benchmark::DoNotOptimize(result.path.data());
    }
    const double ours = routeLength(result.path);
    if (result.outcome != HVPathFindingOutcome::Found || boostCost < 0 ||
        std::fabs(ours - boostCost) > 1e-6 * boostCost || std::fabs(peerCost - boostCost) > 1e-6 * boostCost)
        state.SkipWithError("the searches disagree");
    state.counters["oursMs"] = oursMs;
    state.counters["boostMs"] = boostMs;
    state.counters["peerMs"] = peerMs;
    state.counters["ratio"] = oursMs / boostMs;
    state.counters["vsPeer"] = oursMs / peerMs;
    state.counters["cost"] = ours;
    state.counters["boostCost"] = boostCost;
    state.counters["turns"] = double(result.path.size()) - 2;
}

void BM_Random25Straight(benchmark::State& s) {
    scenario<BoostStraight>(s, randomGrid(), HVPathFindingStraight);
}
void BM_Random25All(benchmark::State& s) {
    scenario<BoostAll>(s, randomGrid(), 8);
}
// A third of the cells blocked: no route that only steps towards the destination, so the straight search
// cannot keep to the cells that lead on and searches the whole grid.
void BM_Random32Straight(benchmark::State& s) {
    scenario<BoostStraight>(s, randomGrid(0.32), HVPathFindingStraight);
}
void BM_MazeStraight(benchmark::State& s) {
    scenario<BoostStraight>(s, mazeGrid(), HVPathFindingStraight);
}
void BM_MazeAll(benchmark::State& s) {
    scenario<BoostAll>(s, mazeGrid(), 8);
}
void BM_HallStraight(benchmark::State& s) {
    scenario<BoostStraight>(s, hallGrid(), HVPathFindingStraight);
}
void BM_HallAll(benchmark::State& s) {
    scenario<BoostAll>(s, hallGrid(), 8);
}
// From the aisle down the hall's left side to the one down its right side, lower down: no route with a
// single turn, and none along the hall's edges.
const HVPathFindingCell kAisleFrom{1, 470}, kAisleTo{kSide - 2, 560};
void BM_HallAisleToAisleStraight(benchmark::State& s) {
    scenario<BoostStraight>(s, hallGrid(), HVPathFindingStraight, kAisleFrom, kAisleTo);
}
void BM_HallAisleToAisleAll(benchmark::State& s) {
    scenario<BoostAll>(s, hallGrid(), 8, kAisleFrom, kAisleTo);
}
BENCHMARK(BM_Random25Straight)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_Random25All)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_Random32Straight)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_MazeStraight)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_MazeAll)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_HallStraight)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_HallAll)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_HallAisleToAisleStraight)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));
BENCHMARK(BM_HallAisleToAisleAll)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));

} // namespace

BENCHMARK_MAIN();
