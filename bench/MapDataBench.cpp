// Map data: triangulating booth outlines at import (against the floor of reading the outlines and writing a fan
// of triangles), and the waypoint route search between maps.
#include "Base/Model/MapGeometry/RouteSearch.h"
#include "Base/Model/MapGeometry/Triangulation.h"

#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// 5,000 simple outlines of 4 to 60 points: a third rectangles with extra edge points, the rest concave
// radial shapes (stars of random depth), as booths of a large show look.
std::vector<fnd::Bytes> boothOutlines(std::size_t& totalPoints) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> count(4, 60);
    std::uniform_real_distribution<double> radius(0.4, 1.0);
    std::vector<fnd::Bytes> outlines;
    totalPoints = 0;
    for (int b = 0; b < 5000; ++b) {
        int n = count(random);
        std::vector<gfx::Point> pts;
        double cx = (b % 100) * 50.0, cy = (b / 100) * 50.0;
        if (b % 3 == 0) {
            // Rectangle 20 x 10 with its points spread over the four edges, clockwise like the server's.
            for (int i = 0; i < n; ++i) {
                double t = 4.0 * i / n;
                int edge = static_cast<int>(t);
                double f = t - edge;
                gfx::Point corners[5] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}};
                gfx::Point p = corners[edge] + (corners[edge + 1] - corners[edge]) * f;
                pts.push_back({cx + p.x, cy + p.y});
            }
        } else {
            for (int i = 0; i < n; ++i) {
                double angle = 2 * M_PI * i / n;
                double r = 20 * radius(random);
                pts.push_back({cx + r * std::cos(angle), cy - r * std::sin(angle)});
            }
        }
        totalPoints += pts.size();
        outlines.push_back(packPoints(pts));
    }
    return outlines;
}

// The floor: what triangulating an outline does besides finding ears. The points read, turned to positive
// orientation, and a fan of n - 2 triangles from the first point written as packed 16-bit indices.
void fanTriangulation(fnd::Bytes& outline, std::optional<fnd::Bytes>& indices) {
    std::vector<gfx::Point> points = unpackPoints(outline);
    if (outlineSignedArea(points) < 0) {
        std::reverse(points.begin(), points.end());
        outline = packPoints(points);
    }
    fnd::Bytes packed(3 * (points.size() - 2) * 2);
    for (std::size_t t = 0; t + 2 < points.size(); ++t) {
        const std::uint16_t corners[3] = {0, static_cast<std::uint16_t>(t + 1), static_cast<std::uint16_t>(t + 2)};
        std::memcpy(packed.data() + 6 * t, corners, 6);
    }
    indices = std::move(packed);
}

// Runs the triangulation (or its floor) over fresh copies of the outlines at each iteration.
template <typename Triangulate> void triangulateEach(benchmark::State& state, Triangulate triangulate) {
    std::size_t totalPoints = 0;
    const std::vector<fnd::Bytes> outlines = boothOutlines(totalPoints);
    std::size_t failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<fnd::Bytes> work = outlines;
        state.ResumeTiming();
        failed = 0;
        for (fnd::Bytes& outline : work) {
            std::optional<fnd::Bytes> indices;
            if (!triangulate(outline, indices))
                ++failed;
            benchmark::DoNotOptimize(indices);
        }
    }
    state.counters["failed"] = static_cast<double>(failed);
    // Seconds per ten points: the goal is at most 0.6 microseconds.
    state.counters["per10points"] =
        benchmark::Counter(static_cast<double>(totalPoints) / 10,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TriangulateBoothOutlines(benchmark::State& state) {
    triangulateEach(state, [](fnd::Bytes& outline, std::optional<fnd::Bytes>& indices) {
        return triangulateOutline(outline, indices) == OutlineTriangulation::Triangulated;
    });
}

void BM_FloorFanOfTriangles(benchmark::State& state) {
    triangulateEach(state, [](fnd::Bytes& outline, std::optional<fnd::Bytes>& indices) {
        fanTriangulation(outline, indices);
        return true;
    });
}
BENCHMARK(BM_TriangulateBoothOutlines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FloorFanOfTriangles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// 200 points of interest on 5 maps, each with links to points of the next map and back (stairs, lifts).
void BM_RouteSearch200PointsOn5Maps(benchmark::State& state) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 1000);
    std::uniform_real_distribution<float> cost(5, 60);
    std::vector<RoutePoint> points;
    for (int i = 0; i < 200; ++i)
        points.push_back({i, i % 5, {coordinate(random), coordinate(random)}, {}});
    std::uniform_int_distribution<int> pick(0, 39);
    for (int i = 0; i < 200; ++i) {
        int map = i % 5;
        for (int next : {map + 1, map - 1}) {
            if (next < 0 || next > 4)
                continue;
            for (int k = 0; k < 2; ++k)
                points[i].links.push_back({static_cast<std::size_t>(pick(random) * 5 + next), cost(random)});
        }
    }
    int a = 0, b = 0;
    RouteEnd start{&a, 0, {10, 10}, std::nullopt};
    RouteEnd destination{&b, 4, {990, 990}, std::nullopt};
    for (auto _ : state) {
        auto route = searchRoute(points, start, destination);
        if (!route)
            state.SkipWithError("no route");
        benchmark::DoNotOptimize(route);
    }
}
BENCHMARK(BM_RouteSearch200PointsOn5Maps)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv, {{"BM_TriangulateBoothOutlines", "BM_FloorFanOfTriangles"}});
}
