// A highlight or annotation on a character range of one field's text of a generic entity.
#pragma once

#include "Base/Model/_HVFieldNote.h"
#include "Platform/Graphics/Color.h"

#include <cstdint>

// The one type the text reader writes.
inline constexpr const char* HVFieldNoteTypeHighlight = "HVFieldNoteTypeHighlight";

class HVFieldNote : public _HVFieldNote {
public:
    // location + length, both read as unsigned; never stored, but readable by the key "end" so that
    // predicates over "end" evaluate in memory.
    std::uint32_t endValue() const;
    fnd::Value end() const;
    store::Any value(std::string_view key) const override;

    // Backgrounds of the text reader: highlights without text, annotations with text, the selection.
    static gfx::Color highlightColor();
    static gfx::Color noteColor();
    static gfx::Color selectionColor();
};
