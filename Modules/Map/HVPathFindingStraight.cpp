// The route search on straight steps only. Every step costs 1 and a turn adds 0.001 (1.001 times the step),
// so a route costs its length plus 0.001 a turn: the least-cost route is the shortest one with the fewest
// turns (exactly so while it has fewer than 1,000 turns; beyond that it stays the shortest with the fewest
// turns).
//
// The search runs over states, a cell and the axis of the step that reached it, each labelled with its length
// and its turns from the start, and is A* on those pairs compared length first: the estimate is the Manhattan
// distance and, beside it, the turns still needed (one while both offsets to the destination are left or the
// one left is across the state's axis). Both never overestimate and a step towards the destination never
// lowers them by more than it costs, so a state's label is final when it comes out and nothing is re-opened.
// The estimate changes by exactly one a step, so the states wait in two rows of buckets (f and f + 2), one
// bucket per estimated turn count, the newest first within one. A step back along its own axis counts no
// turn; such a walk is always two steps longer than one without it, so it never wins.
#include "Modules/Map/HVPathFindingSearch.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace {

// A state's label: (length + 1) in the high half, turns in the low half, so that labels compare as
// (length, turns); 0 when the state was never reached. The top bit marks a state already taken.
constexpr std::uint64_t kTaken = std::uint64_t(1) << 63;
constexpr std::uint64_t kUnreached = 0;

// How a state was reached: the step in the low two bits, the axis of the state it came from above them
// (kFromStart when it came from the start).
constexpr int kFromStart = 2;

// The states of one f, a stack for each estimated turn count, taken from the lowest count up. No step towards
// the destination lowers the estimate, so `lowest` only grows while one f is taken.
struct Buckets {
    std::vector<std::vector<std::uint32_t>> byTurns;
    std::size_t lowest = 0;
    std::size_t size = 0;

    void push(std::uint64_t turns, std::uint32_t state) {
        if (turns >= byTurns.size())
            byTurns.resize(std::size_t(turns) + 1);
        byTurns[std::size_t(turns)].push_back(state);
        lowest = std::min(lowest, std::size_t(turns));
        ++size;
    }
    std::uint32_t pop() {
        while (byTurns[lowest].empty())
            ++lowest;
        const std::uint32_t state = byTurns[lowest].back();
        byTurns[lowest].pop_back();
        --size;
        return state;
    }
    void reset() {
        lowest = 0;
        size = 0;
    }
};

} // namespace

HVPathFindingResult HVFindStraightPath(const HVPathFindingSearch& search) {
    const std::uint64_t width = search.width, height = search.height;
    // States are numbered in 32 bits, two a cell (slot: the axis).
    const HVPathFindingTiles tiles(width, height, 1);
    if (tiles.count == 0)
        return HVPathFindingOutOfMemory();
    auto stateOf = [&tiles](std::uint64_t x, std::uint64_t y, int axis) {
        return tiles.indexOf(x, y, std::uint64_t(axis));
    };
    auto xOf = [&tiles](std::uint64_t state) { return tiles.xOf(state); };
    auto yOf = [&tiles](std::uint64_t state) { return tiles.yOf(state); };
    auto labels = HVPathFindingAllocateZeroed<std::uint64_t>(tiles.count);
    std::unique_ptr<std::uint8_t[]> reachedBy(new (std::nothrow) std::uint8_t[tiles.count]);
    if (!labels || !reachedBy)
        return HVPathFindingOutOfMemory();

    const std::int64_t destX = search.dest.x, destY = search.dest.y;
    const std::int64_t startX = search.start.x, startY = search.start.y;
    // The turns still needed from a cell entered along `axis` (0 across, 1 down or up, kFromStart).
    auto turnsLeft = [&](std::int64_t x, std::int64_t y, int axis) -> std::uint64_t {
        const bool across = x != destX, down = y != destY;
        if (across && down)
            return 1;
        return (across && axis == 1) || (down && axis == 0) ? 1 : 0;
    };

    Buckets buckets[2];
    int current = 0;
    // From the cell (x, y) at `length` with `turns`, entered along `axis`: offers each free neighbour its
    // label.
    auto visit = [&](std::int64_t x, std::int64_t y, std::uint64_t length, std::uint64_t turns, int axis) {
        const std::uint64_t h = std::uint64_t(std::llabs(destX - x) + std::llabs(destY - y));
        for (int k = 0; k < 4; ++k) {
            const HVPathFindingStep& step = kHVPathFindingSteps[k];
            const std::int64_t nx = x + step.dx, ny = y + step.dy;
            if (nx < 0 || ny < 0 || std::uint64_t(nx) >= width || std::uint64_t(ny) >= height)
                continue;
            if (search.grid[std::uint64_t(ny) * width + std::uint64_t(nx)] != 0 ||
                (nx == startX && ny == startY))
                continue;
            // Straight steps 1 and 3 run across (axis 0), 0 and 2 down or up (axis 1).
            const int stepAxis = (k & 1) ^ 1;
            const std::uint64_t newTurns = turns + (axis != kFromStart && axis != stepAxis ? 1 : 0);
            const std::uint64_t label = ((length + 2) << 32) | newTurns;
            const std::uint64_t state = stateOf(std::uint64_t(nx), std::uint64_t(ny), stepAxis);
            const std::uint64_t known = labels[state];
            if ((known & kTaken) || (known != kUnreached && known <= label))
                continue;
            labels[state] = label;
            reachedBy[state] = std::uint8_t(k | (axis << 2));
            // A step towards the destination keeps f; one away from it adds 2.
            const bool closer = std::uint64_t(std::llabs(destX - nx) + std::llabs(destY - ny)) < h;
            buckets[closer ? current : 1 - current].push(newTurns + turnsLeft(nx, ny, stepAxis),
                                                         std::uint32_t(state));
        }
    };

    try {
        visit(startX, startY, 0, 0, kFromStart);
        while (true) {
            if (buckets[current].size == 0) {
                if (buckets[1 - current].size == 0)
                    return {HVPathFindingOutcome::NotFound, {}};
                buckets[current].reset();
                current = 1 - current;
                continue;
            }
            const std::uint32_t state = buckets[current].pop();
            const std::uint64_t label = labels[state];
            if (label & kTaken)
                continue;
            if (search.cancellation())
                return {HVPathFindingOutcome::Cancelled, {}};
            labels[state] = label | kTaken;
            const std::int64_t x = std::int64_t(xOf(state)), y = std::int64_t(yOf(state));
            if (x == destX && y == destY) {
                // Taken in order of (length, turns) at the destination: the best of its states.
                constexpr std::uint64_t kStartState = std::numeric_limits<std::uint64_t>::max();
                return {
                    HVPathFindingOutcome::Found,
                    search.pathBack(
                        std::uint64_t(state),
                        [&](std::uint64_t s) {
                            return s == kStartState ? kHVPathFindingNoStep : std::uint8_t(reachedBy[s] & 3);
                        },
                        [&](std::uint64_t s) {
                            const int how = reachedBy[s];
                            if ((how >> 2) == kFromStart)
                                return kStartState;
                            const HVPathFindingStep& step = kHVPathFindingSteps[how & 3];
                            return stateOf(std::uint64_t(std::int64_t(xOf(s)) - step.dx),
                                           std::uint64_t(std::int64_t(yOf(s)) - step.dy), how >> 2);
                        },
                        [&](std::uint64_t s) {
                            return s == kStartState ? search.indexOf(search.start) : yOf(s) * width + xOf(s);
                        })};
            }
            visit(x, y, (label >> 32) - 1, label & 0xffffffffu, int(state & 1));
        }
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
}
