/*
 * Checks the search for the cheapest route between two ends that may lie on different maps. Points
 * carry a map, a position and one-way links to other points; walking within a map costs the
 * distance, and following a link costs its own value. Each test builds a small list of points,
 * runs the search and compares the stops, which are the start, indices into that list and the
 * destination.
 */
#include "Base/Model/MapGeometry/RouteSearch.h"

#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Kind = RouteStop::Kind;
const RouteStop kStart{Kind::Start, 0};
const RouteStop kDest{Kind::Destination, 0};
// The index is the place in the list of points, not the id of the point.
RouteStop at(std::size_t i) {
    return {Kind::Point, i};
}

// Only their addresses matter; the values are not read.
int boothA, boothB; // identities of two booths

// A link is the index of its target in the list and a cost: {1, 5} leads to the second point at
// cost 5.
RoutePoint point(std::int32_t id, int map, gfx::Point position, std::vector<RouteLink> links = {}) {
    return {id, map, position, std::move(links)};
}

RouteEnd end(const void* object, int map, gfx::Point position,
             std::optional<std::size_t> point = std::nullopt) {
    return {object, map, position, point};
}

// Collects log lines while it is in scope and then puts the former sink back. The sink captures
// this, so the object must stay where it was built.
struct LogCapture {
    std::vector<std::string> lines;
    fnd::LogSink previous;
    LogCapture() {
        previous = fnd::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { fnd::setLogSink(previous); }
};

} // namespace

TEST(RouteSearch, BoothToBoothAcrossOneLink) {
    // P(12) on map 1 links to Q(40) on map 2 at cost 5.
    std::vector<RoutePoint> pts = {point(12, 1, {10, 0}, {{1, 5}}), point(40, 2, {0, 10})};
    RouteEnd a = end(&boothA, 1, {0, 0});
    RouteEnd b = end(&boothB, 2, {0, 20});
    // The cost is 10 to walk to P, 5 for the link and 10 from Q to the booth, 25 in all.
    auto route = searchRoute(pts, a, b);
    ASSERT_TRUE(route);
    EXPECT_EQ(*route, (std::vector<RouteStop>{kStart, at(0), at(1), kDest}));
}

TEST(RouteSearch, EndsThatNeedNoSearch) {
    std::vector<RoutePoint> pts = {point(12, 1, {10, 0}, {{1, 5}}), point(40, 2, {0, 10})};
    RouteEnd a = end(&boothA, 1, {0, 0});
    RouteEnd sameMap = end(&boothB, 1, {5, 5});
    // On the same map the route is direct, even though a link is at hand.
    EXPECT_EQ(searchRoute(pts, a, sameMap), (std::vector<RouteStop>{kStart, kDest}));
    EXPECT_EQ(searchRoute(pts, a, a), (std::vector<RouteStop>{kStart, kDest}));
    // A missing end is left out of the route. With both missing the result is an empty route, not
    // the nullopt of a search that failed.
    EXPECT_EQ(searchRoute(pts, std::nullopt, a), (std::vector<RouteStop>{kDest}));
    EXPECT_EQ(searchRoute(pts, a, std::nullopt), (std::vector<RouteStop>{kStart}));
    EXPECT_EQ(searchRoute(pts, std::nullopt, std::nullopt), std::vector<RouteStop>{});
}

TEST(RouteSearch, NoChainToTheDestinationMapFindsNothing) {
    // Only a link back from map 2 to map 1; map 3 is unreachable.
    std::vector<RoutePoint> pts = {point(1, 1, {0, 0}), point(2, 2, {0, 0}, {{0, 1}}), point(3, 3, {0, 0})};
    EXPECT_FALSE(searchRoute(pts, end(&boothA, 1, {}), end(&boothB, 3, {})));
    EXPECT_FALSE(searchRoute(pts, end(&boothA, 1, {}), end(&boothB, 2, {})));
}

TEST(RouteSearch, PointsOfInterestAsEndsAreNotRepeated) {
    std::vector<RoutePoint> pts = {point(12, 1, {10, 0}, {{1, 5}}), point(40, 2, {0, 10})};
    // The last field says which point of the list the end itself is, so the route names at(0)
    // instead of adding a start stop before it.
    RouteEnd p{&pts[0], 1, pts[0].position, 0};
    RouteEnd q{&pts[1], 2, pts[1].position, 1};
    EXPECT_EQ(searchRoute(pts, p, q), (std::vector<RouteStop>{at(0), at(1)}));
}

TEST(RouteSearch, TheCheaperOfTwoLinksWinsCountingBothEndLegs) {
    // P2/Q2 lie close to the ends, P/Q far from them: equal link costs, so the end legs decide.
    std::vector<RoutePoint> pts = {point(1, 1, {100, 0}, {{1, 5}}), point(2, 2, {100, 0}),
                                   point(3, 1, {1, 0}, {{3, 5}}), point(4, 2, {1, 0})};
    RouteEnd a = end(&boothA, 1, {0, 0});
    RouteEnd b = end(&boothB, 2, {0, 0});
    // The far pair costs 100 + 5 + 100 = 205, the near pair 1 + 5 + 1 = 7.
    EXPECT_EQ(searchRoute(pts, a, b), (std::vector<RouteStop>{kStart, at(2), at(3), kDest}));
}

TEST(RouteSearch, ChainsWalkAcrossIntermediateMaps) {
    // P1 -> P2 (3), walk 10 units on map 2 to P2b, P2b -> P3 (4). A dearer direct link P1 -> P3 (30) loses.
    std::vector<RoutePoint> pts = {point(1, 1, {0, 0}, {{1, 3}, {3, 30}}), point(2, 2, {0, 0}),
                                   point(3, 2, {6, 8}, {{3, 4}}), point(4, 3, {0, 0})};
    RouteEnd a = end(&boothA, 1, {0, 0});
    RouteEnd c = end(&boothB, 3, {0, 0});
    // 3 + 10 + 4 = 17 beats 30. The step from at(1) to at(2) is the walk on map 2 and needs no
    // link.
    EXPECT_EQ(searchRoute(pts, a, c), (std::vector<RouteStop>{kStart, at(0), at(1), at(2), at(3), kDest}));
}

TEST(RouteSearch, UnwalkableLinksAreSkippedAndLogged) {
    LogCapture log;
    // A negative cycle between maps 2 and 4 would relax forever; a NaN cost compares as nothing.
    std::vector<RoutePoint> pts = {
        point(1, 1, {0, 0}, {{1, 1}}),
        point(2, 2, {0, 0}, {{2, -1}, {3, std::nanf("")}}),
        point(3, 4, {0, 0}, {{1, -1}, {RouteLink::kNone, 1}}),
        point(4, 3, {0, 0}),
    };
    EXPECT_FALSE(searchRoute(pts, end(&boothA, 1, {}), end(&boothB, 3, {})));
    // Four links are odd but three lines are expected, so not each of them is logged.
    EXPECT_EQ(log.lines.size(), 3u);

    // The infinite cost is passed over as well. The link at cost 2 is then taken, although two
    // unusable links lead to the same point.
    pts[1].links.push_back({3, std::numeric_limits<float>::infinity()});
    pts[1].links.push_back({3, 2});
    EXPECT_EQ(searchRoute(pts, end(&boothA, 1, {}), end(&boothB, 3, {})),
              (std::vector<RouteStop>{kStart, at(0), at(1), at(3), kDest}));
}

TEST(RouteSearch, DistancesAreRootedInSinglePrecision) {
    EXPECT_EQ(routeDistance({0, 0}, {3, 4}), 5.0);
    // The root of 2 as a float, widened to double, differs from the double root, so taking the
    // root in double precision would fail here.
    EXPECT_EQ(routeDistance({0, 0}, {1, 1}), static_cast<double>(std::sqrt(2.0f)));
}
