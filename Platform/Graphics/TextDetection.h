// Finds links (web and e-mail addresses, phone numbers) and word boundaries in text, by UTF-16 index.
#pragma once

#include "Platform/Graphics/AttributedString.h"

#include <functional>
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
// The words of the range by the Unicode word breaks (ICU), in order, each with its enclosing range: the word
// and the spaces and punctuation up to the next word. The enclosing ranges cover the range without gaps,
// the first one from the range's start.
void enumerateWords(const std::u16string& text, Range range,
                    const std::function<void(Range word, Range enclosing)>& visit);

} // namespace gfx
