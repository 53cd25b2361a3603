// Positions and ranges of the rich text view's text as the input system handles them, by UTF-16 index.
#pragma once

#include "Platform/Graphics/AttributedString.h"

#include <optional>

struct TroviIndexedPosition {
    std::size_t index = 0;
    static TroviIndexedPosition positionWithIndex(std::size_t index) { return {index}; }
    bool operator==(const TroviIndexedPosition&) const = default;
};

struct TroviIndexedRange {
    gfx::Range range;
    // None for a range without a location.
    static std::optional<TroviIndexedRange> rangeWithNSRange(gfx::Range range) {
        if (range.location == gfx::Range::NotFound)
            return std::nullopt;
        return TroviIndexedRange{range};
    }
    TroviIndexedPosition start() const { return {range.location}; }
    TroviIndexedPosition end() const { return {range.end()}; }
    bool isEmpty() const { return range.length == 0; }
    bool operator==(const TroviIndexedRange&) const = default;
};
