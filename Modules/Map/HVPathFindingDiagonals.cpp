// A* over the cells when diagonal steps are allowed. Each cell keeps the cheapest cost known from the start
// and the step that reached it; a step that turns costs 1.001 times as much, and a cell reached more cheaply
// after it was expanded is opened again. The estimate is the octile distance (the diagonal one when only
// diagonal steps are allowed): never more than the cost still to go, and no step lowers it by more than the
// step costs, so routes come out as short as with the straight-line estimate while fewer cells are opened.
#include "Modules/Map/HVPathFindingSearch.h"

#include <bit>
#include <cmath>
#include <memory>
#include <new>

namespace {

// 0: not seen yet; the step that reached a cell plus one; kStartVia at the start. kExpanded is set on a cell
// taken from the open list and cleared when a cheaper way reaches it again.
constexpr std::uint8_t kStartVia = 9;
constexpr std::uint8_t kExpanded = 0x80;

// The open list, taken in ascending f. A* with an estimate no step lowers by more than it costs never gives a
// cell an f below the last one taken, so the list is a radix heap over f's bits (a non-negative double
// orders as its bits do): an entry lies in the bucket of the highest bit where it differs from the last f
// taken, and only when the bucket of that f itself runs empty is the next non-empty one spread over the
// buckets below it, an entry only ever moving down. A binary heap spent most of the search sifting. Equal f
// come out first in, first out, the same on every run (on grids of up to 300 x 300 cells that gives a few
// turns fewer in all than last in, first out, and about the binary heap's routes); an f a rounding below the
// last one taken comes out when its bucket is next spread, as though it were equal. A cell is pushed only
// with a lower g, so a lower f, than before: its newest entry comes out first, and the older ones then find
// it expanded and are skipped (lazy deletion).
struct OpenEntry {
    std::uint64_t key; // f's bits
    std::uint64_t node;
};

class OpenList {
public:
    bool empty() const { return size_ == 0; }
    void push(double f, std::uint64_t node) {
        const std::uint64_t key = std::bit_cast<std::uint64_t>(f);
        buckets_[bucketOf(key)].push_back({key, node});
        ++size_;
    }
    // Not on an empty list.
    std::uint64_t pop() {
        if (head_ == buckets_[0].size()) {
            buckets_[0].clear();
            head_ = 0;
            int i = 1;
            while (buckets_[i].empty())
                ++i;
            std::vector<OpenEntry>& from = buckets_[i];
            std::uint64_t least = from[0].key;
            for (const OpenEntry& e : from)
                least = std::min(least, e.key);
            last_ = least;
            for (const OpenEntry& e : from)
                buckets_[bucketOf(e.key)].push_back(e);
            from.clear();
        }
        --size_;
        return buckets_[0][head_++].node;
    }

private:
    int bucketOf(std::uint64_t key) const { return key == last_ ? 0 : 64 - std::countl_zero(key ^ last_); }

    std::vector<OpenEntry> buckets_[65];
    std::uint64_t last_ = 0;
    std::size_t size_ = 0;
    std::size_t head_ = 0; // the entries of bucket 0 before it are taken
};

} // namespace

HVPathFindingResult HVFindPathWithDiagonals(const HVPathFindingSearch& search, bool straightToo) {
    const std::uint64_t width = search.width, height = search.height;
    const HVPathFindingTiles tiles(width, height, 0);
    if (tiles.count == 0)
        return HVPathFindingOutOfMemory();
    // The cost from the start and the step that reached each cell. A cell's cost is only read once a step has
    // reached it, so its records start as they come.
    std::unique_ptr<double[]> g(new (std::nothrow) double[tiles.count]);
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
        via[startIndex] = kStartVia;
        g[startIndex] = 0;
        open.push(estimate(search.start.x, search.start.y), startIndex);

        while (true) {
            if (search.cancellation())
                return {HVPathFindingOutcome::Cancelled, {}};
            // The first live entry of the open list; none left: no route.
            std::uint64_t current = 0;
            bool found = false;
            while (!open.empty()) {
                const std::uint64_t node = open.pop();
                if (!(via[node] & kExpanded)) {
                    current = node;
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
                open.push(newG + estimate(nx, ny), neighbour);
            }
        }
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
}
