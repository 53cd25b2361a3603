// Finds links (web and e-mail addresses, phone numbers) and word boundaries in text, by UTF-16 index.
#pragma once

#include "Platform/Graphics/AttributedString.h"

#include <string>
#include <vector>

namespace gfx {

struct DetectedLink {
    enum class Kind { Web, Email, Phone };
    Kind kind;
    Range range;
    // The address to open: "http://..." for a bare "www." address, "mailto:...", "tel:..." (digits and +).
    std::string url;
};

std::vector<DetectedLink> detectLinks(const std::u16string& text);
// The word that holds the index (or ends at it), or an empty range at the index between words.
Range wordRangeAt(const std::u16string& text, std::size_t index);
// Every word, in order.
std::vector<Range> wordRanges(const std::u16string& text);

} // namespace gfx
