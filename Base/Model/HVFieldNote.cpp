/*
 * Computes a note's end from its location and length on each request, and supplies the reader's
 * background colors.
 */
#include "Base/Model/HVFieldNote.h"

#include "Base/Core/ColorHelpers.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Any.h"

fnd::Value HVFieldNote::end() const {
    return fnd::Value(std::int64_t(endValue()));
}

std::uint32_t HVFieldNote::endValue() const {
    // Casting before adding makes an overflow wrap: location -1 becomes 4294967295, and with
    // length 1 the end is 0.
    return static_cast<std::uint32_t>(locationValue()) + static_cast<std::uint32_t>(lengthValue());
}

store::Any HVFieldNote::value(std::string_view key) const {
    if (key == "end")
        return store::Any(end());
    return _HVFieldNote::value(key);
}

gfx::Color HVFieldNote::highlightColor() {
    return color("ffff66");
}

gfx::Color HVFieldNote::noteColor() {
    return color("99ff66");
}

gfx::Color HVFieldNote::selectionColor() {
    return color("b0e7f1");
}
