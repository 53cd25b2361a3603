/*
 * Relaxes distances outward from the points on the start's map, using a stack, so a point is taken
 * up again whenever a shorter way to it turns up. Links cost their own value and crossing a map
 * costs the straight line between two points. Each improvement records its predecessor, and at the
 * end the chains are walked back from the destination's map and the cheapest total wins.
 */
#include "Base/Model/MapGeometry/RouteSearch.h"

#include "Platform/Foundation/Log.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

double routeDistance(gfx::Point a, gfx::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

namespace {

// As the largest index value it fails every "to < count" test, and in the search it also marks a
// point without a predecessor.
constexpr std::size_t kNone = RouteLink::kNone;

bool usableLink(const RouteLink& link, std::size_t count) {
    return link.to < count && std::isfinite(link.cost) && link.cost >= 0;
}

} // namespace

std::optional<std::vector<RouteStop>> searchRoute(const std::vector<RoutePoint>& points,
                                                  const std::optional<RouteEnd>& start,
                                                  const std::optional<RouteEnd>& destination) {
    using Kind = RouteStop::Kind;
    // Two null objects do not count as the same end; the maps are then still compared.
    if (!start || !destination || (start->object && start->object == destination->object) ||
        start->map == destination->map) {
        std::vector<RouteStop> stops;
        if (start)
            stops.push_back({Kind::Start, 0});
        if (destination)
            stops.push_back({Kind::Destination, 0});
        return stops;
    }

    const std::size_t count = points.size();
    // A link that cannot be walked would make the relaxation endless (negative) or meaningless (NaN).
    std::vector<std::vector<RouteLink>> links(count);
    // Only points with a usable outgoing link are listed, since walking across a map to a dead end
    // gains nothing.
    std::unordered_map<int, std::vector<std::size_t>> linkedPointsOfMap;
    for (std::size_t i = 0; i < count; ++i) {
        for (const RouteLink& link : points[i].links) {
            if (usableLink(link, count)) {
                links[i].push_back(link);
            } else if (link.to < count) {
                fnd::log("Route link {} -> {} skipped: cost {}", points[i].id, points[link.to].id, link.cost);
            } else if (link.to != kNone) {
                fnd::log("Route link from {} skipped: no destination", points[i].id);
            }
        }
        if (!links[i].empty())
            linkedPointsOfMap[points[i].map].push_back(i);
    }

    // FLT_MAX stands for "not reached yet".
    std::vector<double> distance(count, FLT_MAX);
    std::vector<std::size_t> previous(count, kNone);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < count; ++i) {
        // All points of the start's map begin at zero; the walk from the start's own position is
        // added only when finished chains are compared.
        if (points[i].map == start->map) {
            distance[i] = 0;
            stack.push_back(i);
        }
    }

    const int destinationMap = destination->map;
    while (!stack.empty()) {
        const std::size_t from = stack.back();
        stack.pop_back();
        for (const RouteLink& link : links[from]) {
            const std::size_t to = link.to;
            const double d = distance[from] + static_cast<double>(link.cost);
            // Costs are never negative, so points of the start's map stay at zero without a
            // predecessor, and a cycle of zero cost cannot repeat.
            if (!(d < distance[to]))
                continue;
            previous[to] = from;
            distance[to] = d;
            // Arriving on the destination's map ends a chain, so such a point is never expanded.
            if (points[to].map == destinationMap)
                continue;
            stack.push_back(to);
            // Walk across this map to every other point that leads further.
            for (std::size_t other : linkedPointsOfMap[points[to].map]) {
                if (other == to)
                    continue;
                const double e = d + routeDistance(points[to].position, points[other].position);
                if (e < distance[other]) {
                    previous[other] = to;
                    distance[other] = e;
                    stack.push_back(other);
                }
            }
        }
    }

    double best = FLT_MAX;
    std::optional<std::vector<RouteStop>> route;
    for (std::size_t h = 0; h < count; ++h) {
        if (points[h].map != destinationMap || previous[h] == kNone)
            continue;
        double total = distance[h];
        std::vector<RouteStop> chain;
        // The chain is built backwards. An end that is itself the point h gets no stop of its own.
        if (destination->point != h) {
            chain.push_back({Kind::Destination, 0});
            total += routeDistance(destination->position, points[h].position);
        }
        std::size_t last = h;
        // Bounded by the number of points: strict decreases make the chain acyclic, but never trust that
        // blindly.
        for (std::size_t at = h, steps = 0; at != kNone && steps <= count; at = previous[at], ++steps) {
            chain.push_back({Kind::Point, at});
            last = at;
        }
        if (start->point != last) {
            chain.push_back({Kind::Start, 0});
            total += routeDistance(start->position, points[last].position);
        }
        // With a walk of 3 to the first point, a link of 5 and a last walk of 4, the total is 12.
        // Equal totals keep the lower index.
        if (total < best) {
            best = total;
            route = std::vector<RouteStop>(chain.rbegin(), chain.rend());
        }
    }
    return route;
}
