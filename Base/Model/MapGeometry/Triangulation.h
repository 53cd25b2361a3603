// Ear-clipping triangulation of map outlines (booths, walls) into the 16-bit triangle indices the map engine
// draws.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Vertex numbers are 16-bit, so an outline may have at most this many points.
inline constexpr std::size_t kMaxOutlinePoints = 65536;

// The points of a packed point list: 16 bytes a point, x then y as little-endian 64-bit floats; a trailing
// partial point is ignored.
std::vector<gfx::Point> unpackPoints(std::span<const std::uint8_t> data);
fnd::Bytes packPoints(std::span<const gfx::Point> points);

// The smallest box holding the points; no points give a box of negative size (minima start at the largest
// single-precision value, maxima at its negative).
gfx::Rect outlineBoundingBox(std::span<const gfx::Point> points);

// Twice the signed area, positive for the orientation the triangles are given in.
double outlineSignedArea(std::span<const gfx::Point> points);

// Ear clipping in single precision. On success `indices` holds 3 x (n - 2) vertex numbers, three per
// triangle, each triangle of positive orientation; on failure (fewer than three points, an outline that is
// not simple, repeated or collinear corners that leave no ear) it holds what was found so far and the result
// is false.
bool triangulatePolygon(std::span<const gfx::Point> points, std::vector<std::uint32_t>& indices);

enum class OutlineTriangulation {
    Triangulated,
    TooFewPoints,  // fewer than three points
    TooManyPoints, // more than 16-bit vertex numbers can address
    Failed,        // no triangulation found
};

// Brings a packed outline into positive orientation (reversing it in place when needed) and replaces its
// packed 16-bit triangle indices. Whenever no triangulation is stored the old indices are cleared, so that
// they never name points the new outline no longer has.
OutlineTriangulation triangulateOutline(fnd::Bytes& packedPoints, std::optional<fnd::Bytes>& indices);

// Whether a point lies in an outline: inside its bounding box (minimum edges in, maximum edges out), then
// the even-odd crossing test.
bool outlineContainsPoint(std::span<const gfx::Point> points, const gfx::Rect& boundingBox, gfx::Point point);
