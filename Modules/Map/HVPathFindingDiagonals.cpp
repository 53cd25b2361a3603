// A* over the cells when diagonal steps are allowed. Each cell keeps the cheapest cost known from the start
// and the step that reached it; a step that turns costs 1.001 times as much, and a cell reached more cheaply
// after it was expanded is opened again. The estimate is the octile distance (the diagonal one when only
// diagonal steps are allowed): never more than the cost still to go, and no step lowers it by more than the
// step costs, so routes come out as short as with the straight-line estimate while fewer cells are opened.
#include "Modules/Map/HVPathFindingSearch.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// 0: not seen yet; the step that reached a cell plus one; kStartVia at the start. kExpanded is set on a cell
// taken from the open list and cleared when a cheaper way reaches it again.
constexpr std::uint8_t kStartVia = 9;
constexpr std::uint8_t kExpanded = 0x80;

// An entry of the open list, taken in ascending f; among equal f in the heap's own order, the same on every
// run (a further key to break ties costs an eighth of the search). A cell is pushed only with a lower g, so a
// lower f, than before: its newest entry comes out first, and the older ones then find it expanded and are
// skipped (lazy deletion).
struct OpenEntry {
    double f;
    std::uint64_t node;
};

// True when a comes out after b: the order of a max-heap of the standard library, whose pop moves the hole
// down to a leaf before it places the last entry, with fewer comparisons than a plain sift.
struct Later {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const { return a.f > b.f; }
};

class OpenList {
public:
    void reserve(std::size_t n) { heap_.reserve(n); }
    bool empty() const { return heap_.empty(); }
    void push(const OpenEntry& entry) {
        heap_.push_back(entry);
        std::push_heap(heap_.begin(), heap_.end(), Later());
    }
    OpenEntry pop() {
        std::pop_heap(heap_.begin(), heap_.end(), Later());
        const OpenEntry top = heap_.back();
        heap_.pop_back();
        return top;
    }

private:
    std::vector<OpenEntry> heap_;
};

} // namespace

HVPathFindingResult HVFindPathWithDiagonals(const HVPathFindingSearch& search, bool straightToo) {
    const std::uint64_t width = search.width, height = search.height;
    const HVPathFindingTiles tiles(width, height, 0);
    if (tiles.count == 0)
        return HVPathFindingOutOfMemory();
    // The cost from the start and the step that reached each cell.
    auto g = HVPathFindingAllocateZeroed<double>(tiles.count);
    auto via = HVPathFindingAllocateZeroed<std::uint8_t>(tiles.count);
    if (!g || !via)
        return HVPathFindingOutOfMemory();
    const HVPathFindingCell dest = search.dest;
    auto estimate = [&](std::int64_t x, std::int64_t y) {
        const double dx = double(std::llabs(dest.x - x)), dy = double(std::llabs(dest.y - y));
        const double longer = std::max(dx, dy), shorter = std::min(dx, dy);
        return straightToo ? longer + (kHVPathFindingDiagonalCost - 1) * shorter
                           : longer * kHVPathFindingDiagonalCost;
    };
    const int firstStep = straightToo ? 0 : 4;
    // Per step: the offset of the neighbour in the grid and, within one tile, among the records; its cost
    // when it turns.
    constexpr std::int64_t kInTile = std::int64_t(HVPathFindingTiles::kInTile);
    std::int64_t gridOffsets[8], tileOffsets[8];
    double turned[8];
    for (int k = 0; k < 8; ++k) {
        gridOffsets[k] = search.offsetOf(k);
        tileOffsets[k] = kHVPathFindingSteps[k].dy * (kInTile + 1) + kHVPathFindingSteps[k].dx;
        turned[k] = kHVPathFindingSteps[k].cost * kHVPathFindingTurnFactor;
    }

    const std::uint64_t startIndex =
        tiles.indexOf(std::uint64_t(search.start.x), std::uint64_t(search.start.y));
    const std::uint64_t destIndex = tiles.indexOf(std::uint64_t(dest.x), std::uint64_t(dest.y));
    OpenList open;
    try {
        open.reserve(std::size_t(std::min<std::uint64_t>(width * height, 1u << 16)));
        via[startIndex] = kStartVia;
        open.push({estimate(search.start.x, search.start.y), startIndex});

        while (true) {
            if (search.cancellation())
                return {HVPathFindingOutcome::Cancelled, {}};
            // The first live entry of the open list; none left: no route.
            std::uint64_t current = 0;
            bool found = false;
            while (!open.empty()) {
                const OpenEntry top = open.pop();
                if (!(via[top.node] & kExpanded)) {
                    current = top.node;
                    found = true;
                    break;
                }
            }
            if (!found)
                return {HVPathFindingOutcome::NotFound, {}};
            if (current == destIndex) {
                auto stepInto = [&](std::uint64_t i) {
                    const int v = via[i] & ~kExpanded;
                    return v == kStartVia ? kHVPathFindingNoStep : std::uint8_t(v - 1);
                };
                auto before = [&](std::uint64_t i) {
                    const HVPathFindingStep& step = kHVPathFindingSteps[stepInto(i)];
                    return tiles.indexOf(std::uint64_t(std::int64_t(tiles.xOf(i)) - step.dx),
                                         std::uint64_t(std::int64_t(tiles.yOf(i)) - step.dy));
                };
                auto cellOf = [&](std::uint64_t i) { return tiles.yOf(i) * width + tiles.xOf(i); };
                return {HVPathFindingOutcome::Found,
                        search.pathBack(std::uint64_t(current), stepInto, before, cellOf)};
            }
            const std::int64_t x = std::int64_t(tiles.xOf(current)), y = std::int64_t(tiles.yOf(current));
            const double currentG = g[current];
            const int cameBy = via[current] - 1;
            via[current] |= kExpanded;
            const std::uint64_t cell = std::uint64_t(y) * width + std::uint64_t(x);
            // Away from the grid's edges and inside its tile, a cell's neighbours lie at fixed offsets.
            const bool inside = x > 0 && y > 0 && std::uint64_t(x) + 1 < width &&
                                std::uint64_t(y) + 1 < height && ((x + 1) & kInTile) > 1 &&
                                ((y + 1) & kInTile) > 1;
            for (int k = firstStep; k < 8; ++k) {
                const HVPathFindingStep& step = kHVPathFindingSteps[k];
                const std::int64_t nx = x + step.dx, ny = y + step.dy;
                if (!inside &&
                    (nx < 0 || ny < 0 || std::uint64_t(nx) >= width || std::uint64_t(ny) >= height))
                    continue;
                // Only the cell stepped onto is tested, for a diagonal step too.
                if (search.grid[std::uint64_t(std::int64_t(cell) + gridOffsets[k])] != 0)
                    continue;
                const double newG =
                    currentG + (cameBy == k || cameBy == kStartVia - 1 ? step.cost : turned[k]);
                const std::uint64_t neighbour = inside ? std::uint64_t(std::int64_t(current) + tileOffsets[k])
                                                       : tiles.indexOf(std::uint64_t(nx), std::uint64_t(ny));
                if (via[neighbour] != 0 && g[neighbour] <= newG)
                    continue;
                g[neighbour] = newG;
                via[neighbour] = std::uint8_t(k + 1);
                open.push({newG + estimate(nx, ny), neighbour});
            }
        }
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
}
