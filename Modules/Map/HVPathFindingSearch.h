// The grid searches behind HVFindPath, on ends it has already checked (inside the grid, free, apart), with
// what they share: the step table, the turn penalty and the walk back that turns a chain of steps into a
// path.
#pragma once

#include "Modules/Map/HVPathFinding.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

struct HVPathFindingStep {
    int dx, dy;
    double cost;
};

// sqrt 2 and 1.001 in single precision, as the routes have always been costed.
inline constexpr double kHVPathFindingDiagonalCost = 1.4142135381698608;
inline constexpr double kHVPathFindingTurnFactor = 1.0010000467300415;
inline constexpr HVPathFindingStep kHVPathFindingSteps[8] = {
    {0, 1, 1},
    {1, 0, 1},
    {0, -1, 1},
    {-1, 0, 1},
    {1, 1, kHVPathFindingDiagonalCost},
    {1, -1, kHVPathFindingDiagonalCost},
    {-1, -1, kHVPathFindingDiagonalCost},
    {-1, 1, kHVPathFindingDiagonalCost},
};
inline constexpr std::uint8_t kHVPathFindingNoStep = 0xff;

// How a search numbers its records: in square tiles of 8 x 8 cells, so that a step down or up usually stays
// in the memory of the step before, with 2^slotShift records a cell (a cell's records side by side). A row of
// tiles is a power of two long; records of the padding are never touched.
struct HVPathFindingTiles {
    static constexpr int kTileShift = 3;
    static constexpr std::uint64_t kInTile = (1u << kTileShift) - 1;
    int slotShift = 0, rowShift = 0, tileShift = 0;
    std::uint64_t count = 0; // records in all, 0 when they cannot be numbered in 32 bits

    HVPathFindingTiles(std::uint64_t width, std::uint64_t height, int slots) : slotShift(slots) {
        while ((std::uint64_t(1) << rowShift) < (width + kInTile) >> kTileShift)
            ++rowShift;
        tileShift = 2 * kTileShift + slotShift;
        const std::uint64_t tileRows = (height + kInTile) >> kTileShift;
        if (tileRows <= (std::uint64_t(std::numeric_limits<std::uint32_t>::max()) >> (tileShift + rowShift)))
            count = tileRows << (tileShift + rowShift);
    }
    std::uint64_t indexOf(std::uint64_t x, std::uint64_t y, std::uint64_t slot = 0) const {
        return ((((y >> kTileShift) << rowShift) | (x >> kTileShift)) << tileShift) |
               ((((y & kInTile) << kTileShift) | (x & kInTile)) << slotShift) | slot;
    }
    std::uint64_t xOf(std::uint64_t index) const {
        return (((index >> tileShift) & ((std::uint64_t(1) << rowShift) - 1)) << kTileShift) |
               ((index >> slotShift) & kInTile);
    }
    std::uint64_t yOf(std::uint64_t index) const {
        return ((index >> (tileShift + rowShift)) << kTileShift) |
               ((index >> (slotShift + kTileShift)) & kInTile);
    }
};

// Records that must start zeroed, from calloc: memory the allocator already holds is cleared in one pass,
// where fresh pages would each take a fault when the search first touches them, and the searches that take
// long touch most of them.
struct HVPathFindingFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using HVPathFindingZeroed = std::unique_ptr<T[], HVPathFindingFree>;
template <typename T> HVPathFindingZeroed<T> HVPathFindingAllocateZeroed(std::uint64_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return HVPathFindingZeroed<T>(static_cast<T*>(std::calloc(std::size_t(n), sizeof(T))));
}

struct HVPathFindingSearch {
    const std::uint8_t* grid;
    std::uint64_t width, height;
    HVPathFindingCell start, dest;
    HVPathFindingCancellation cancellation;

    std::uint64_t indexOf(HVPathFindingCell c) const {
        return std::uint64_t(c.y) * width + std::uint64_t(c.x);
    }
    std::int64_t offsetOf(int step) const {
        return std::int64_t(kHVPathFindingSteps[step].dy) * std::int64_t(width) +
               kHVPathFindingSteps[step].dx;
    }

    // Back from `node`, which holds the destination, to the start: the start, every cell where the step taken
    // changes, and the destination. `stepInto(n)` is the step that reached n (none for the start),
    // `before(n)` the node it came from and `cellOf(n)` its cell.
    template <typename Node, typename StepInto, typename Before, typename CellOf>
    std::vector<gfx::Point> pathBack(Node node, StepInto&& stepInto, Before&& before, CellOf&& cellOf) const {
        std::vector<gfx::Point> reversed{{double(dest.x), double(dest.y)}};
        std::uint8_t direction = stepInto(node);
        node = before(node);
        while (true) {
            const std::uint8_t into = stepInto(node);
            if (into != direction) {
                const std::uint64_t cell = cellOf(node);
                reversed.push_back({double(cell % width), double(cell / width)});
            }
            if (into == kHVPathFindingNoStep)
                break;
            direction = into;
            node = before(node);
        }
        std::reverse(reversed.begin(), reversed.end());
        return reversed;
    }
};

// Straight steps only: a least-cost route, found exactly (see the source).
HVPathFindingResult HVFindStraightPath(const HVPathFindingSearch& search);

// Diagonal steps only, or all eight: A* over the cells with the octile estimate.
HVPathFindingResult HVFindPathWithDiagonals(const HVPathFindingSearch& search, bool straightToo);

// Logs the failure and gives the outcome.
HVPathFindingResult HVPathFindingOutOfMemory();
