#include "Modules/Map/HVPathFinding.h"

#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

struct Step {
    int dx, dy;
    double cost;
};

// sqrt 2 and 1.001 in single precision, as the routes have always been costed.
constexpr double kDiagonalCost = 1.4142135381698608;
constexpr double kTurnFactor = 1.0010000467300415;
constexpr Step kSteps[8] = {
    {0, 1, 1},
    {1, 0, 1},
    {0, -1, 1},
    {-1, 0, 1},
    {1, 1, kDiagonalCost},
    {1, -1, kDiagonalCost},
    {-1, -1, kDiagonalCost},
    {-1, 1, kDiagonalCost},
};
constexpr std::uint8_t kNoStep = 0xff;

// The straight-line estimate: squares summed in double, the root taken in single precision.
double estimate(std::int64_t x, std::int64_t y, HVPathFindingCell dest) {
    double dx = double(dest.x - x), dy = double(dest.y - y);
    return double(std::sqrt(float(dx * dx + dy * dy)));
}

// An entry of the open list. The list is taken in ascending f, the newest insertion first among equal f; a
// node's current insertion number tells its live entry from those it left behind when it was re-opened or
// expanded (lazy deletion).
struct OpenEntry {
    double f;
    std::uint32_t sequence;
    std::uint32_t node;
};

// True when a comes out after b.
inline bool later(const OpenEntry& a, const OpenEntry& b) {
    return a.f > b.f || (a.f == b.f && a.sequence < b.sequence);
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

template <typename T> std::unique_ptr<T[]> allocate(std::size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

HVPathFindingResult outcome(HVPathFindingOutcome o) {
    return {o, {}};
}

} // namespace

HVPathFindingResult HVFindPath(const std::uint8_t* grid, std::uint64_t width, std::uint64_t height,
                               HVPathFindingCell start, HVPathFindingCell dest, std::uint64_t directionsType,
                               HVPathFindingCancellation cancellation) {
    if (start == dest)
        return outcome(HVPathFindingOutcome::NotFound);
    auto inside = [&](HVPathFindingCell c) {
        return c.x >= 0 && c.y >= 0 && std::uint64_t(c.x) < width && std::uint64_t(c.y) < height;
    };
    // Ends beyond the grid cannot be reached, and nothing outside it is read.
    if (!inside(start) || !inside(dest))
        return outcome(HVPathFindingOutcome::NotFound);
    const std::uint64_t startIndex = std::uint64_t(start.y) * width + std::uint64_t(start.x);
    const std::uint64_t destIndex = std::uint64_t(dest.y) * width + std::uint64_t(dest.x);
    if (grid[startIndex] != 0) {
        fnd::log("Path Finding : start is inside an obstacle !");
        return outcome(HVPathFindingOutcome::NotFound);
    }
    if (grid[destIndex] != 0) {
        fnd::log("Path Finding : destination is inside an obstacle !");
        return outcome(HVPathFindingOutcome::NotFound);
    }

    // Node numbers are 32-bit; both ends inside means width and height are at least 1.
    const std::uint64_t count = width * height;
    if (height > std::numeric_limits<std::uint32_t>::max() / width) {
        fnd::log("Path Finding : not enough memory !");
        return outcome(HVPathFindingOutcome::NotEnoughMemory);
    }
    // Only the seen bits start cleared: the other records of a cell are written when it is first seen.
    auto g = allocate<double>(count);
    auto h = allocate<float>(count);
    auto via = allocate<std::uint8_t>(count);
    auto sequence = allocate<std::uint32_t>(count);
    auto seen = allocate<std::uint64_t>((count + 63) / 64);
    if (!g || !h || !via || !sequence || !seen) {
        fnd::log("Path Finding : not enough memory !");
        return outcome(HVPathFindingOutcome::NotEnoughMemory);
    }
    std::fill_n(seen.get(), (count + 63) / 64, 0);
    auto isSeen = [&](std::uint64_t i) { return (seen[i >> 6] >> (i & 63)) & 1; };
    auto markSeen = [&](std::uint64_t i) { seen[i >> 6] |= std::uint64_t(1) << (i & 63); };

    const int firstStep = directionsType == HVPathFindingStraight   ? 0
                          : directionsType == HVPathFindingDiagonal ? 4
                                                                    : 0;
    const int lastStep = directionsType == HVPathFindingStraight ? 4 : 8;
    std::int64_t offsets[8];
    for (int k = 0; k < 8; ++k)
        offsets[k] = std::int64_t(kSteps[k].dy) * std::int64_t(width) + kSteps[k].dx;

    OpenList open;
    std::uint32_t nextSequence = 0;
    try {
        open.reserve(std::size_t(std::min<std::uint64_t>(count, 1u << 16)));
        markSeen(startIndex);
        g[startIndex] = 0;
        h[startIndex] = float(estimate(start.x, start.y, dest));
        via[startIndex] = kNoStep;
        sequence[startIndex] = ++nextSequence;
        open.push({g[startIndex] + double(h[startIndex]), sequence[startIndex], std::uint32_t(startIndex)});

        while (true) {
            if (cancellation())
                return outcome(HVPathFindingOutcome::Cancelled);
            // The first live entry of the open list; none left: no route.
            std::uint32_t current = 0;
            bool found = false;
            while (!open.empty()) {
                OpenEntry top = open.pop();
                if (sequence[top.node] == top.sequence) {
                    current = top.node;
                    found = true;
                    break;
                }
            }
            if (!found)
                return outcome(HVPathFindingOutcome::NotFound);
            sequence[current] = 0;
            if (current == destIndex) {
                // Back from the destination: a cell wherever the step taken changes, and the start.
                std::vector<gfx::Point> reversed{{double(dest.x), double(dest.y)}};
                std::uint8_t direction = via[current];
                std::uint64_t node = std::uint64_t(std::int64_t(current) - offsets[direction]);
                while (true) {
                    if (via[node] != direction)
                        reversed.push_back({double(node % width), double(node / width)});
                    if (via[node] == kNoStep)
                        break;
                    direction = via[node];
                    node = std::uint64_t(std::int64_t(node) - offsets[direction]);
                }
                std::reverse(reversed.begin(), reversed.end());
                return {HVPathFindingOutcome::Found, std::move(reversed)};
            }
            const std::int64_t x = std::int64_t(current % width), y = std::int64_t(current / width);
            const double currentG = g[current];
            const std::uint8_t cameBy = via[current];
            for (int k = firstStep; k < lastStep; ++k) {
                const Step& step = kSteps[k];
                const std::int64_t nx = x + step.dx, ny = y + step.dy;
                if (nx < 0 || ny < 0 || std::uint64_t(nx) >= width || std::uint64_t(ny) >= height)
                    continue;
                const std::uint64_t neighbour = std::uint64_t(std::int64_t(current) + offsets[k]);
                if (grid[neighbour] != 0)
                    continue;
                const double factor = cameBy == kNoStep || cameBy == k ? 1.0 : kTurnFactor;
                const double newG = currentG + step.cost * factor;
                if (isSeen(neighbour)) {
                    if (g[neighbour] <= newG)
                        continue;
                } else {
                    markSeen(neighbour);
                    h[neighbour] = float(estimate(nx, ny, dest));
                }
                g[neighbour] = newG;
                via[neighbour] = std::uint8_t(k);
                sequence[neighbour] = ++nextSequence;
                open.push({newG + double(h[neighbour]), nextSequence, std::uint32_t(neighbour)});
            }
        }
    } catch (const std::bad_alloc&) {
        fnd::log("Path Finding : not enough memory !");
        return outcome(HVPathFindingOutcome::NotEnoughMemory);
    }
}

HVPathFinding::HVPathFinding(HVPathFindingCell start, HVPathFindingCell dest, const std::uint8_t* grid,
                             std::uint64_t width, std::uint64_t height, std::uint64_t directionsType)
    : start_(start), dest_(dest), width_(width), height_(height), directionsType_(directionsType) {
    try {
        if (grid && height <= std::numeric_limits<std::size_t>::max() / std::max<std::uint64_t>(width, 1)) {
            map_.assign(grid, grid + width * height);
            copied_ = true;
        }
    } catch (const std::bad_alloc&) {
        map_.clear();
    }
}

void HVPathFinding::main() {
    HVPathFindingResult result;
    if (!copied_) {
        fnd::log("Path Finding : not enough memory !");
        result.outcome = HVPathFindingOutcome::NotEnoughMemory;
    } else {
        HVPathFindingCancellation cancellation{
            [](const void* self) { return static_cast<const HVPathFinding*>(self)->isCancelled(); }, this};
        result = HVFindPath(map_.data(), width_, height_, start_, dest_, directionsType_, cancellation);
    }
    if (isCancelled())
        return; // a cancelled search reports nothing
    std::shared_ptr<HVPathFindingDelegate> delegate = delegate_.lock();
    if (!delegate)
        return;
    switch (result.outcome) {
    case HVPathFindingOutcome::Found:
        delegate->pathFindingDidFindPath(result.path);
        break;
    case HVPathFindingOutcome::NotFound:
        delegate->pathFindingDidNotFindAnyPath();
        break;
    case HVPathFindingOutcome::NotEnoughMemory:
        delegate->pathFindingNotEnoughMemory();
        break;
    case HVPathFindingOutcome::Cancelled:
        break;
    }
}
