// Internal: the per-thread Pango context and font map that text layout and font metrics share.
#pragma once

#include <pango/pangocairo.h>

namespace gfx::detail {

// A Pango context of this thread, without hinting so that layout is the same at every scale.
PangoContext* pangoContext();

// Waits for the fonts' configuration that Font::prepare loads on a thread of its own (at once when none was
// started): anything that asks Pango or fontconfig first waits for it.
void waitForFontStart();

// A new font description for the font (the caller frees it).
PangoFontDescription* fontDescription(const class Font& font);

} // namespace gfx::detail
