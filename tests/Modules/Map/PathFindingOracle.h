// Two plain references for the route search. `findPath`: the search as first written, node records with a
// sorted, doubly linked open list that each insertion walks from its head and the straight-line estimate.
// `leastCost`: Dijkstra over (cell, step that reached it), the least cost a route can have under the same
// step costs and turn penalty. Both slow and plain.
#pragma once

#include "Modules/Map/HVPathFinding.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <vector>

namespace oracle {

// One record per cell: g is the cost from the start, h the estimate to the destination. A null
// prev means that the node isn't in the open list, because the first listed node points back to
// the sentinel.
struct Node {
    double g = 0, h = 0;
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
};

// Returns only the route's corners, with both ends. Each cell keeps a single best arrival, though
// the cost of leaving it depends on the direction of that arrival, so the route can cost slightly
// more than leastCost.
inline HVPathFindingResult findPath(const std::uint8_t* grid, std::uint64_t width, std::uint64_t height,
                                    HVPathFindingCell start, HVPathFindingCell dest,
                                    std::uint64_t directionsType) {
    struct Step {
        int dx, dy;
        double cost;
    };
    const double d = 1.4142135381698608;
    // The straight steps come first and the diagonals last, so first and last can select a range:
    // type 1 uses entries 0 to 3, type 2 entries 4 to 7, and other values all eight.
    const Step table[8] = {{0, 1, 1}, {1, 0, 1},  {0, -1, 1},  {-1, 0, 1},
                           {1, 1, d}, {1, -1, d}, {-1, -1, d}, {-1, 1, d}};
    // Besides settling the result, this guarantees that the destination has a parent when the path
    // is traced back.
    if (start == dest)
        return {HVPathFindingOutcome::NotFound, {}};
    auto inside = [&](HVPathFindingCell c) {
        return c.x >= 0 && c.y >= 0 && std::uint64_t(c.x) < width && std::uint64_t(c.y) < height;
    };
    // The bounds are tested first, so the grid is read only at cells inside it.
    if (!inside(start) || !inside(dest) || grid[start.y * width + start.x] || grid[dest.y * width + dest.x])
        return {HVPathFindingOutcome::NotFound, {}};
    std::vector<Node> nodes(width * height);
    // One bit per cell, rounded up to whole bytes: 201 cells take 26 bytes, and cell 13 is bit 5
    // of byte 1.
    std::vector<std::uint8_t> seen((width * height + 7) / 8);
    int first = directionsType == 2 ? 4 : 0, last = directionsType == 1 ? 4 : 8;
    auto estimate = [&](std::int64_t x, std::int64_t y) {
        double dx = double(dest.x - x), dy = double(dest.y - y);
        return double(std::sqrt(float(dx * dx + dy * dy)));
    };
    auto index = [&](const Node* n) { return std::uint64_t(n - nodes.data()); };
    Node sentinel;
    // Does nothing to the list for a node that isn't in it, so a cell that was already expanded
    // can be passed too.
    auto unlink = [](Node* n) {
        if (n->prev) {
            n->prev->next = n->next;
            if (n->next)
                n->next->prev = n->prev;
        }
        n->prev = n->next = nullptr;
    };
    auto insert = [&](Node* n) {
        Node* before = &sentinel;
        // The strict comparison puts a node ahead of those with an equal sum, so the newest is
        // expanded first. A 7 added to 5, 7, 7 goes right after the 5.
        while (before->next && before->next->g + before->next->h < n->g + n->h)
            before = before->next;
        n->next = before->next;
        n->prev = before;
        if (before->next)
            before->next->prev = n;
        before->next = n;
    };
    Node* s = &nodes[start.y * width + start.x];
    seen[index(s) / 8] |= 1 << (index(s) % 8);
    s->h = estimate(start.x, start.y);
    insert(s);
    while (true) {
        // Not null here: the start is inserted before the loop, and the end of each round returns
        // when the list is empty.
        Node* current = sentinel.next;
        unlink(current);
        std::int64_t x = index(current) % width, y = index(current) / width;
        if (x == dest.x && y == dest.y) {
            std::vector<gfx::Point> path{{double(x), double(y)}};
            auto cell = [&](const Node* n) {
                return gfx::Point{double(index(n) % width), double(index(n) / width)};
            };
            // The path is built from the destination backwards, and a cell is kept only where the
            // step changes. For (2, 2), (3, 2), (4, 3) the steps back are (-1, -1) and (-1, 0), so
            // (3, 2) stays as a corner.
            gfx::Point dd = cell(current->parent) - cell(current);
            for (Node* n = current->parent; n; n = n->parent) {
                if (!n->parent) {
                    path.insert(path.begin(), cell(n));
                    break;
                }
                gfx::Point e = cell(n->parent) - cell(n);
                if (e != dd) {
                    path.insert(path.begin(), cell(n));
                    dd = e;
                }
            }
            return {HVPathFindingOutcome::Found, path};
        }
        for (int k = first; k < last; ++k) {
            std::int64_t nx = x + table[k].dx, ny = y + table[k].dy;
            if (nx < 0 || ny < 0 || nx >= std::int64_t(width) || ny >= std::int64_t(height) ||
                grid[ny * width + nx])
                continue;
            // The start has no parent, so the first step never counts as a turn.
            bool straightOn =
                !current->parent || (x - std::int64_t(index(current->parent) % width) == table[k].dx &&
                                     y - std::int64_t(index(current->parent) / width) == table[k].dy);
            double g = current->g + table[k].cost * (straightOn ? 1.0 : 1.0010000467300415);
            Node* n = &nodes[ny * width + nx];
            std::uint64_t i = index(n);
            if (seen[i / 8] & (1 << (i % 8))) {
                // On equal cost the earlier parent stays.
                if (n->g <= g)
                    continue;
                n->g = g;
                n->parent = current;
                // The lower g changes the node's place in the sorted order, so it is taken out
                // before being inserted again. An expanded cell returns to the list this way.
                unlink(n);
            } else {
                seen[i / 8] |= 1 << (i % 8);
                n->g = g;
                n->h = estimate(nx, ny);
                n->parent = current;
            }
            insert(n);
        }
        if (!sentinel.next)
            return {HVPathFindingOutcome::NotFound, {}};
    }
}

// The least cost of a route from start to dest (each step its cost, 1.001 times it when it turns), or -1 when
// there is none.
inline double leastCost(const std::uint8_t* grid, std::uint64_t width, std::uint64_t height,
                        HVPathFindingCell start, HVPathFindingCell dest, std::uint64_t directionsType) {
    const int dx[8] = {0, 1, 0, -1, 1, 1, -1, -1}, dy[8] = {1, 0, -1, 0, 1, -1, -1, 1};
    const double d = 1.4142135381698608, turn = 1.0010000467300415;
    const int first = directionsType == 2 ? 4 : 0, last = directionsType == 1 ? 4 : 8;
    // State: 9 x cell + the step that reached it (8: the start).
    std::vector<double> cost(width * height * 9, std::numeric_limits<double>::infinity());
    using Entry = std::tuple<double, std::uint64_t>;
    // std::greater turns the queue, which by default gives the largest entry, into one that gives
    // the cheapest.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    const std::uint64_t startState = (std::uint64_t(start.y) * width + std::uint64_t(start.x)) * 9 + 8;
    cost[startState] = 0;
    open.push({0.0, startState});
    while (!open.empty()) {
        auto [c, state] = open.top();
        open.pop();
        // A state is pushed again whenever it gets cheaper, and its older, dearer entries are
        // skipped here.
        if (c > cost[state])
            continue;
        const std::uint64_t cell = state / 9;
        const int came = int(state % 9);
        const std::int64_t x = std::int64_t(cell % width), y = std::int64_t(cell / width);
        // Every step costs more than 0, so the first time the destination comes out, by whichever
        // step, its cost is the least.
        if (x == dest.x && y == dest.y)
            return c;
        for (int k = first; k < last; ++k) {
            const std::int64_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= std::int64_t(width) || ny >= std::int64_t(height) ||
                grid[std::uint64_t(ny) * width + std::uint64_t(nx)])
                continue;
            const double step = (k < 4 ? 1.0 : d) * (came == 8 || came == k ? 1.0 : turn);
            const std::uint64_t next = (std::uint64_t(ny) * width + std::uint64_t(nx)) * 9 + std::uint64_t(k);
            if (c + step < cost[next]) {
                cost[next] = c + step;
                open.push({c + step, next});
            }
        }
    }
    return -1;
}

} // namespace oracle
