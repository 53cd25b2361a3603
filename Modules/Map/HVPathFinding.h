// The search of walking routes on an obstacle grid (0 free, anything else blocked), and the operation that
// runs it on a queue and tells its delegate. The search needs no GL: tests and benches call it directly.
#pragma once

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// A grid cell: column x, row y.
struct HVPathFindingCell {
    std::int64_t x = 0, y = 0;
    bool operator==(const HVPathFindingCell&) const = default;
};

enum class HVPathFindingOutcome { Found, NotFound, NotEnoughMemory, Cancelled };

struct HVPathFindingResult {
    HVPathFindingOutcome outcome = HVPathFindingOutcome::NotFound;
    // In cells, from the start to the destination: the start, every cell where the direction changes, the
    // destination.
    std::vector<gfx::Point> path;
};

// Which steps a search may take: 1 straight only, 2 diagonal only, anything else all eight.
enum : std::uint64_t { HVPathFindingStraight = 1, HVPathFindingDiagonal = 2 };

// Asked at the start of every step of the search; null: never cancelled.
struct HVPathFindingCancellation {
    bool (*isCancelled)(const void* context) = nullptr;
    const void* context = nullptr;
    bool operator()() const { return isCancelled && isCancelled(context); }
};

// A route from `start` to `dest` over a width x height grid, row after row. Steps cost 1 (straight) or sqrt 2
// in single precision (diagonal), 1.001 times as much when they turn. On straight steps the route is a
// least-cost one, the shortest with the fewest turns; with diagonal steps an A* with the octile estimate finds
// a shortest route with few turns. Either way the same grid and ends always give the same route. Ends outside
// the grid, in one cell or on a blocked cell give NotFound (the blocked ones with a log line).
HVPathFindingResult HVFindPath(const std::uint8_t* grid, std::uint64_t width, std::uint64_t height,
                               HVPathFindingCell start, HVPathFindingCell dest, std::uint64_t directionsType,
                               HVPathFindingCancellation cancellation = {});

// Hears the outcome of a search, on the operation's thread.
class HVPathFindingDelegate {
public:
    virtual ~HVPathFindingDelegate() = default;
    virtual void pathFindingDidFindPath(const std::vector<gfx::Point>& path) { (void)path; }
    virtual void pathFindingDidNotFindAnyPath() {}
    virtual void pathFindingNotEnoughMemory() {}
};

// One search on its own copy of the grid. A cancelled search reports nothing.
class HVPathFinding : public fnd::Operation {
public:
    // Copies width x height bytes of the grid; an operation whose copy could not be made reports not enough
    // memory when it runs.
    HVPathFinding(HVPathFindingCell start, HVPathFindingCell dest, const std::uint8_t* grid,
                  std::uint64_t width, std::uint64_t height, std::uint64_t directionsType);

    // Held weakly: a delegate that is gone hears nothing.
    void setDelegate(std::weak_ptr<HVPathFindingDelegate> delegate) { delegate_ = std::move(delegate); }
    HVPathFindingCell startPoint() const { return start_; }
    HVPathFindingCell destPoint() const { return dest_; }
    std::uint64_t width() const { return width_; }
    std::uint64_t height() const { return height_; }
    std::uint64_t directionsType() const { return directionsType_; }
    const std::vector<std::uint8_t>& map() const { return map_; }

protected:
    void main() override;

private:
    HVPathFindingCell start_, dest_;
    std::vector<std::uint8_t> map_;
    bool copied_ = false;
    std::uint64_t width_, height_, directionsType_;
    std::weak_ptr<HVPathFindingDelegate> delegate_;
};
