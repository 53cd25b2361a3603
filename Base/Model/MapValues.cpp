/*
 * Reads geometry from array values by position and writes rectangles back. The readers check only
 * for an array of the exact length, leaving the elements to asReal.
 */
#include "Base/Model/MapValues.h"

#include "Platform/Foundation/Value.h"

std::optional<gfx::Point> mapPointFromValue(const fnd::Value& value) {
    if (!value.isArray() || value.asArray().size() != 2)
        return std::nullopt;
    return gfx::Point{value[0].asReal(), value[1].asReal()};
}

std::optional<gfx::Size> mapSizeFromValue(const fnd::Value& value) {
    // A size shares the point's two-element check.
    auto point = mapPointFromValue(value);
    if (!point)
        return std::nullopt;
    return gfx::Size{point->x, point->y};
}

std::optional<gfx::Rect> mapRectFromValue(const fnd::Value& value) {
    if (!value.isArray() || value.asArray().size() != 4)
        return std::nullopt;
    return gfx::Rect{value[0].asReal(), value[1].asReal(), value[2].asReal(), value[3].asReal()};
}

// Keeps the element order mapRectFromValue reads; change both together.
fnd::Value mapValueFromRect(const gfx::Rect& rect) {
    return fnd::Value::array({rect.x(), rect.y(), rect.width(), rect.height()});
}
