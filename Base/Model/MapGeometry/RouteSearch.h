// The waypoint route search across maps: from a start to a destination through the links between points
// of interest, map by map.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

struct RouteLink {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t to = kNone; // index of the destination point; kNone when the link lost its point
    float cost = 0;
};

struct RoutePoint {
    std::int32_t id = 0; // for log lines
    int map = 0;         // any key that is equal for points of one map
    gfx::Point position;
    std::vector<RouteLink> links; // outgoing
};

// A start or destination: a booth or a point of interest of the network.
struct RouteEnd {
    const void* object = nullptr; // identity: one object given as both ends is recognised
    int map = 0;
    gfx::Point position;
    std::optional<std::size_t> point; // its index when the end is a point of the network
};

struct RouteStop {
    enum class Kind { Start, Destination, Point };
    Kind kind = Kind::Point;
    std::size_t point = 0; // index for Kind::Point

    bool operator==(const RouteStop&) const = default;
};

// Straight-line distance as the route search measures it: squared in double, rooted in single precision.
double routeDistance(gfx::Point a, gfx::Point b);

// The stops from start to destination. Unset ends, one object as both ends or both ends on one map need
// no search (the ends that are set, start first). nullopt when no chain of links reaches the destination's
// map. Links without a destination or with a negative or non-finite cost are skipped and logged, so the
// search always ends.
std::optional<std::vector<RouteStop>> searchRoute(const std::vector<RoutePoint>& points,
                                                  const std::optional<RouteEnd>& start,
                                                  const std::optional<RouteEnd>& destination);
