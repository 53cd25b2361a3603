// Point-in-polygon by even-odd crossings, over packed coordinates or points.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstddef>
#include <span>

// Even-odd crossing test over count points stored as x, y pairs; no points gives false.
bool polygonContainsPoint(const double* points, std::size_t count, double x, double y);
bool polygonContainsPoint(std::span<const gfx::Point> polygon, gfx::Point point);
