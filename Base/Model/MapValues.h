// Transformable values as the transformers store them: [x, y], [w, h] and [x, y, w, h]; nullopt for any other
// shape.
#pragma once

#include "Platform/Foundation/Forward.h"
#include "Platform/Graphics/Geometry.h"

#include <optional>

std::optional<gfx::Point> mapPointFromValue(const fnd::Value& value);
std::optional<gfx::Size> mapSizeFromValue(const fnd::Value& value);
std::optional<gfx::Rect> mapRectFromValue(const fnd::Value& value);
fnd::Value mapValueFromRect(const gfx::Rect& rect);
