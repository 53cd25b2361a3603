// The obstacle grid of a map for the route search: its booths and walls drawn offscreen at the map's
// path-finding resolution (a pixel a cell) and read back. Needs a current OpenGL ES context.
#pragma once

#include "Modules/Map/HVPathFinding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HVMap;
class HVMapBoothGL;
class HVMapWaypointProtocol;

// The grid size and cells of the map's path-finding frame: width and height are the frame's size times its
// scale, truncated; a map point lies in the cell of its offset from the origin times the scale, truncated
// towards zero.
struct HVPathFindingFrame {
    double originX = 0, originY = 0, scale = 0;
    std::uint64_t width = 0, height = 0;
    std::int64_t directions = 0;

    // None when the map has no frame.
    static std::optional<HVPathFindingFrame> of(const HVMap& map);
    HVPathFindingCell cellOf(gfx::Point point) const;
};

// width x height bytes, row 0 at the frame's origin.y: 255 where a booth or a wall lies, 0 elsewhere. The
// booths of the two route ends, and any booth holding either end's position, stay free. None when the frame
// has no cells, the grid is too large to allocate, or the offscreen framebuffer is incomplete (logged).
// The booths are drawn from the scene's booth objects when there are any (their tops in their groups'
// buffers), else from the booths' own points.
std::optional<std::vector<std::uint8_t>>
HVGeneratePathFindingMap(const HVMap& map, HVMapWaypointProtocol* start, HVMapWaypointProtocol* dest,
                         const std::vector<std::shared_ptr<HVMapBoothGL>>& boothsGL = {});
