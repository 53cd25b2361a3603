// A* over the cells when diagonal steps are allowed. Each cell keeps the cheapest cost known from the start
// and the step that reached it; a step that turns costs 1.001 times as much, and a cell reached more cheaply
// after it was expanded is opened again. The estimate is the octile distance (the diagonal one when only
// diagonal steps are allowed): never more than the cost still to go, and no step lowers it by more than the
// step costs, so routes come out as short as with the straight-line estimate while far fewer cells are
// opened.
#include "Modules/Map/HVPathFindingSearch.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// What the search knows of a cell once it has been seen; the records of cells never seen stay unwritten.
struct Node {
    double g;
    // The insertion number of the node's live entry in the open list; 0 once expanded.
    std::uint32_t sequence;
    std::uint8_t via;
};

// An entry of the open list, taken in ascending f; among equal f the one nearer the destination (smaller
// estimate) first, then the newest. Entries a node left behind when it was re-opened or expanded no longer
// carry its insertion number and are skipped (lazy deletion).
struct OpenEntry {
    double f;
    double h;
    std::uint32_t sequence;
    std::uint32_t node;
};

// True when a comes out after b.
inline bool later(const OpenEntry& a, const OpenEntry& b) {
    if (a.f != b.f)
        return a.f > b.f;
    if (a.h != b.h)
        return a.h > b.h;
    return a.sequence < b.sequence;
}

// A binary min-heap in the order above.
class OpenList {
public:
    void reserve(std::size_t n) { heap_.reserve(n); }
    bool empty() const { return heap_.empty(); }
    void push(const OpenEntry& entry) {
        heap_.push_back(entry);
        std::size_t i = heap_.size() - 1;
        while (i > 0) {
            std::size_t parent = (i - 1) / 2;
            if (!later(heap_[parent], entry))
                break;
            heap_[i] = heap_[parent];
            i = parent;
        }
        heap_[i] = entry;
    }
    OpenEntry pop() {
        OpenEntry top = heap_.front();
        OpenEntry last = heap_.back();
        heap_.pop_back();
        const std::size_t n = heap_.size();
        if (n > 0) {
            std::size_t i = 0;
            while (true) {
                std::size_t child = 2 * i + 1;
                if (child >= n)
                    break;
                if (child + 1 < n && later(heap_[child], heap_[child + 1]))
                    ++child;
                if (!later(last, heap_[child]))
                    break;
                heap_[i] = heap_[child];
                i = child;
            }
            heap_[i] = last;
        }
        return top;
    }

private:
    std::vector<OpenEntry> heap_;
};

} // namespace

HVPathFindingResult HVFindPathWithDiagonals(const HVPathFindingSearch& search, bool straightToo) {
    const std::uint64_t width = search.width, count = search.width * search.height;
    const HVPathFindingCell dest = search.dest;
    std::unique_ptr<Node[]> nodes(new (std::nothrow) Node[count]);
    std::unique_ptr<std::uint64_t[]> seen(new (std::nothrow) std::uint64_t[(count + 63) / 64]());
    if (!nodes || !seen)
        return HVPathFindingOutOfMemory();
    auto isSeen = [&](std::uint64_t i) { return (seen[i >> 6] >> (i & 63)) & 1; };
    auto markSeen = [&](std::uint64_t i) { seen[i >> 6] |= std::uint64_t(1) << (i & 63); };
    auto estimate = [&](std::int64_t x, std::int64_t y) {
        const double dx = double(std::llabs(dest.x - x)), dy = double(std::llabs(dest.y - y));
        const double longer = std::max(dx, dy), shorter = std::min(dx, dy);
        return straightToo ? longer + (kHVPathFindingDiagonalCost - 1) * shorter
                           : longer * kHVPathFindingDiagonalCost;
    };
    const int firstStep = straightToo ? 0 : 4;
    std::int64_t offsets[8];
    for (int k = 0; k < 8; ++k)
        offsets[k] = search.offsetOf(k);

    const std::uint64_t startIndex = search.indexOf(search.start), destIndex = search.indexOf(dest);
    OpenList open;
    std::uint32_t nextSequence = 0;
    try {
        open.reserve(std::size_t(std::min<std::uint64_t>(count, 1u << 16)));
        markSeen(startIndex);
        nodes[startIndex] = {0, ++nextSequence, kHVPathFindingNoStep};
        const double startH = estimate(search.start.x, search.start.y);
        open.push({startH, startH, nextSequence, std::uint32_t(startIndex)});

        while (true) {
            if (search.cancellation())
                return {HVPathFindingOutcome::Cancelled, {}};
            // The first live entry of the open list; none left: no route.
            std::uint32_t current = 0;
            bool found = false;
            while (!open.empty()) {
                const OpenEntry top = open.pop();
                if (nodes[top.node].sequence == top.sequence) {
                    current = top.node;
                    found = true;
                    break;
                }
            }
            if (!found)
                return {HVPathFindingOutcome::NotFound, {}};
            Node& node = nodes[current];
            node.sequence = 0;
            if (current == destIndex)
                return {HVPathFindingOutcome::Found,
                        search.pathBack(
                            current, [&](std::uint64_t i) { return nodes[i].via; },
                            [&](std::uint64_t i) {
                                return std::uint64_t(std::int64_t(i) - offsets[nodes[i].via]);
                            },
                            [](std::uint64_t i) { return i; })};
            const std::int64_t x = std::int64_t(current % width), y = std::int64_t(current / width);
            const double currentG = node.g;
            const std::uint8_t cameBy = node.via;
            for (int k = firstStep; k < 8; ++k) {
                const HVPathFindingStep& step = kHVPathFindingSteps[k];
                const std::int64_t nx = x + step.dx, ny = y + step.dy;
                if (nx < 0 || ny < 0 || std::uint64_t(nx) >= width || std::uint64_t(ny) >= search.height)
                    continue;
                const std::uint64_t neighbour = std::uint64_t(std::int64_t(current) + offsets[k]);
                // Only the cell stepped onto is tested, for a diagonal step too.
                if (search.grid[neighbour] != 0)
                    continue;
                const double factor =
                    cameBy == kHVPathFindingNoStep || cameBy == k ? 1.0 : kHVPathFindingTurnFactor;
                const double newG = currentG + step.cost * factor;
                if (isSeen(neighbour)) {
                    if (nodes[neighbour].g <= newG)
                        continue;
                } else {
                    markSeen(neighbour);
                }
                nodes[neighbour] = {newG, ++nextSequence, std::uint8_t(k)};
                const double h = estimate(nx, ny);
                open.push({newG + h, h, nextSequence, std::uint32_t(neighbour)});
            }
        }
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
}
