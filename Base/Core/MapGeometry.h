// The two pieces of map geometry the model and file addresses share: point-in-polygon and tile file names.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Even-odd crossing test over count points stored as x, y pairs; no points gives false.
bool polygonContainsPoint(const double* points, std::size_t count, double x, double y);
bool polygonContainsPoint(std::span<const gfx::Point> polygon, gfx::Point point);

// "<base>_<scale x 1000>_<column>_<row>.<extension>", e.g. base_500_1_2.png for scale 0.5.
std::string tilePathForfilePath(std::string_view base, std::string_view extension, double scale,
                                unsigned long column, unsigned long row);
