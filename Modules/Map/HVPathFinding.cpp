/*
 * Checks a route request, hands it to the straight or the diagonal search, and wraps that call in
 * an operation that reports to a delegate. The checks run from cheap to dependent: the ends must
 * be inside the grid before their cells are read, and both cells free before a search starts. The
 * operation searches its own copy of the grid, so the caller's buffer is needed only during
 * construction.
 */
#include "Modules/Map/HVPathFinding.h"

#include "Modules/Map/HVPathFindingSearch.h"

#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <limits>
#include <new>

HVPathFindingResult HVPathFindingOutOfMemory() {
    fnd::log("Path Finding : not enough memory !");
    return {HVPathFindingOutcome::NotEnoughMemory, {}};
}

HVPathFindingResult HVFindPath(const std::uint8_t* grid, std::uint64_t width, std::uint64_t height,
                               HVPathFindingCell start, HVPathFindingCell dest, std::uint64_t directionsType,
                               HVPathFindingCancellation cancellation) {
    if (start == dest)
        return {HVPathFindingOutcome::NotFound, {}};
    auto inside = [&](HVPathFindingCell c) {
        // Negative coordinates are refused before the unsigned casts, and with them the minimum
        // value that HVPathFindingFrame::cellOf gives for unusable points.
        return c.x >= 0 && c.y >= 0 && std::uint64_t(c.x) < width && std::uint64_t(c.y) < height;
    };
    // Ends beyond the grid cannot be reached, and nothing outside it is read.
    if (!inside(start) || !inside(dest))
        return {HVPathFindingOutcome::NotFound, {}};
    const HVPathFindingSearch search{grid, width, height, start, dest, cancellation};
    if (grid[search.indexOf(start)] != 0) {
        fnd::log("Path Finding : start is inside an obstacle !");
        return {HVPathFindingOutcome::NotFound, {}};
    }
    if (grid[search.indexOf(dest)] != 0) {
        fnd::log("Path Finding : destination is inside an obstacle !");
        return {HVPathFindingOutcome::NotFound, {}};
    }
    // Node numbers are 32-bit; both ends inside means width and height are at least 1.
    if (height > std::numeric_limits<std::uint32_t>::max() / width)
        return HVPathFindingOutOfMemory();
    if (directionsType == HVPathFindingStraight)
        return HVFindStraightPath(search);
    return HVFindPathWithDiagonals(search, directionsType != HVPathFindingDiagonal);
}

HVPathFinding::HVPathFinding(HVPathFindingCell start, HVPathFindingCell dest, const std::uint8_t* grid,
                             std::uint64_t width, std::uint64_t height, std::uint64_t directionsType)
    : start_(start), dest_(dest), width_(width), height_(height), directionsType_(directionsType) {
    try {
        // The division keeps width * height from wrapping, and max avoids dividing by zero. A
        // zero-sized grid still counts as copied and later gives NotFound, while a null grid
        // leaves copied_ false.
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
        // A lambda without captures converts to the plain function pointer, so the operation
        // travels as the context.
        HVPathFindingCancellation cancellation{
            [](const void* self) { return static_cast<const HVPathFinding*>(self)->isCancelled(); }, this};
        result = HVFindPath(map_.data(), width_, height_, start_, dest_, directionsType_, cancellation);
    }
    // Asked again because a cancel may arrive after the search made its last check.
    if (isCancelled())
        return; // a cancelled search reports nothing
    // The lock keeps the delegate alive until its callback returns.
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
