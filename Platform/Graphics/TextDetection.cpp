/*
 * Finds links, phone numbers and words in UTF-16 text and reports them as ranges counted in UTF-16
 * units. Link detection makes two passes over the text, first over tokens between spaces for web
 * and mail addresses, then over digit runs for phone numbers; the second pass consults the results
 * of the first, so their order matters. Words come from two sources: Pango's attributes for the
 * list of words and the lookup at an index, ICU's word iterator for the enumeration, which also
 * shares out the text between words. The functions keep no state between calls.
 */
#include "Platform/Graphics/TextDetection.h"
#include "Platform/Graphics/TextEngine.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace gfx {

namespace {

// A no-break space (0xa0) and a line separator (0x2028) end an address too. The phone scan accepts
// only the plain space inside a number.
bool isSpace(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xa0 || c == 0x2028;
}
// The test below 128 comes first because isalnum takes only values that fit an unsigned char.
bool isAsciiAlnum(char16_t c) {
    return c < 128 && std::isalnum(int(c));
}

// Punctuation that ends a sentence rather than an address.
std::size_t trimTrailing(const std::u16string& t, std::size_t start, std::size_t end) {
    while (end > start && std::u16string_view(u".,;:!?)]}'\"").find(t[end - 1]) != std::u16string_view::npos)
        --end;
    return end;
}

// The prefix must be given in lower case, as only the text is lowered. Characters beyond ASCII
// become 0 and so match no prefix letter.
bool startsWithIgnoringCase(const std::u16string& t, std::size_t at, std::u16string_view prefix) {
    if (at + prefix.size() > t.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(int(t[at + i] < 128 ? t[at + i] : 0)) != prefix[i])
            return false;
    return true;
}

} // namespace

std::vector<DetectedLink> detectLinks(const std::u16string& t) {
    std::vector<DetectedLink> links;
    std::size_t i = 0;
    while (i < t.size()) {
        if (isSpace(t[i])) {
            ++i;
            continue;
        }
        std::size_t start = i, end = i;
        while (end < t.size() && !isSpace(t[end]))
            ++end;
        std::size_t trimmed = trimTrailing(t, start, end);
        std::u16string token = t.substr(start, trimmed - start);
        // Leading brackets and quotes are not part of the address.
        std::size_t lead = 0;
        while (lead < token.size() &&
               std::u16string_view(u"([{<'\"").find(token[lead]) != std::u16string_view::npos)
            ++lead;
        token = token.substr(lead);
        std::size_t at = start + lead;
        std::string ascii = toUTF8(token);
        if (startsWithIgnoringCase(t, at, u"http://") || startsWithIgnoringCase(t, at, u"https://")) {
            if (token.size() > 8)
                links.push_back({DetectedLink::Kind::Web, {at, token.size()}, ascii});
        } else if (startsWithIgnoringCase(t, at, u"www.") && token.size() > 4) {
            // The range covers just the text as written; the scheme is added to the target alone.
            links.push_back({DetectedLink::Kind::Web, {at, token.size()}, "http://" + ascii});
        } else if (auto atSign = token.find(u'@'); atSign != std::u16string::npos && atSign > 0) {
            std::u16string domain = token.substr(atSign + 1);
            auto dot = domain.rfind(u'.');
            // The domain needs something before its last dot, at least one character after it, and
            // no second @.
            if (dot != std::u16string::npos && dot > 0 && dot + 2 <= domain.size() &&
                domain.find(u'@') == std::u16string::npos)
                links.push_back({DetectedLink::Kind::Email, {at, token.size()}, "mailto:" + ascii});
        }
        i = end;
    }
    // Phone numbers: runs of digits with spaces, dots, dashes, brackets and a leading +, 7 digits or more.
    for (std::size_t p = 0; p < t.size();) {
        // A digit straight after an ASCII letter or digit starts nothing, so the tail of
        // "abc5550100" is not taken for a number.
        bool starts = (t[p] == '+' || (t[p] >= '0' && t[p] <= '9') || t[p] == '(') &&
                      (p == 0 || !isAsciiAlnum(t[p - 1]));
        if (!starts) {
            ++p;
            continue;
        }
        std::size_t q = p;
        int digits = 0;
        std::string number;
        while (q < t.size()) {
            char16_t c = t[q];
            if (c >= '0' && c <= '9') {
                ++digits;
                number.push_back(char(c));
            } else if (c == '+' && q == p) {
                // A plus counts only as the first character; a later one ends the run.
                number.push_back('+');
            } else if (c == ' ') {
                // A space goes on only into more of the number.
                bool more = q + 1 < t.size() && ((t[q + 1] >= '0' && t[q + 1] <= '9') || t[q + 1] == '(');
                if (!more)
                    break;
            } else if (!(c == '-' || c == '.' || c == '(' || c == ')')) {
                break;
            }
            ++q;
        }
        // Drops separators taken in after the last digit. "+1 (555) 010-0199" keeps all 17 units,
        // has 11 digits and gives "tel:+15550100199".
        while (q > p && !(t[q - 1] >= '0' && t[q - 1] <= '9'))
            --q;
        // Digits within a web or mail address already found are not reported again as a phone
        // number.
        bool inLink = std::any_of(links.begin(), links.end(),
                                  [&](const DetectedLink& l) { return l.range.contains(p); });
        bool wordAfter = q < t.size() && isAsciiAlnum(t[q]);
        if (digits >= 7 && digits <= 15 && !inLink && !wordAfter)
            links.push_back({DetectedLink::Kind::Phone, {p, q - p}, "tel:" + number});
        // A rejected run is skipped whole. A lone bracket trims back to q == p, where p + 1 keeps
        // the loop moving.
        p = std::max(q, p + 1);
    }
    // Phone numbers were appended after all the addresses; sorting restores text order.
    std::sort(links.begin(), links.end(), [](const DetectedLink& a, const DetectedLink& b) {
        return a.range.location < b.range.location;
    });
    return links;
}

std::vector<Range> wordRanges(const std::u16string& text) {
    std::vector<Range> words;
    if (text.empty())
        return words;
    std::string utf8 = toUTF8(text);
    glong chars = g_utf8_strlen(utf8.data(), glong(utf8.size()));
    // Pango describes the positions between characters, so there is one more than there are
    // characters.
    std::vector<PangoLogAttr> attrs(std::size_t(chars) + 1);
    pango_get_log_attrs(utf8.data(), int(utf8.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    // Character index -> UTF-16 index.
    std::vector<std::size_t> u16(std::size_t(chars) + 1);
    std::size_t unit = 0;
    for (glong c = 0; c < chars; ++c) {
        u16[std::size_t(c)] = unit;
        // A high surrogate opens a pair of two units: a letter, an emoji and a letter start at 0,
        // 1 and 3, and the text ends at 4.
        unit += (text[unit] >= 0xd800 && text[unit] <= 0xdbff) ? 2 : 1;
    }
    u16[std::size_t(chars)] = unit;
    std::size_t start = 0;
    bool inWord = false;
    for (glong c = 0; c <= chars; ++c) {
        const PangoLogAttr& a = attrs[std::size_t(c)];
        // The end is tested before the start, so one position can close a word and open the next.
        if (inWord && a.is_word_end) {
            words.push_back({u16[start], u16[std::size_t(c)] - u16[start]});
            inWord = false;
        }
        if (!inWord && a.is_word_start && c < chars) {
            start = std::size_t(c);
            inWord = true;
        }
    }
    return words;
}

// An index just past a word still gives that word: 2 in "ab cd" gives "ab". Where no word touches
// the index, the result is an empty range there, held within the text.
Range wordRangeAt(const std::u16string& text, std::size_t index) {
    for (const Range& w : wordRanges(text))
        if (w.contains(index) || w.end() == index)
            return w;
    return {std::min(index, text.size()), 0};
}

void enumerateWords(const std::u16string& text, Range range,
                    const std::function<void(Range word, Range enclosing)>& visit) {
    // The location is clamped first, so the subtraction on the next line cannot wrap below zero.
    range.location = std::min(range.location, text.size());
    range.length = std::min(range.length, text.size() - range.location);
    if (range.length == 0)
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> words(
        // The root rules: the POSIX locale's would break addresses at their dots.
        ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.data() + range.location),
                  int32_t(range.length), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !words)
        return;
    // Each word is reported once the next one is found, so that its enclosing range reaches that word.
    std::optional<Range> pending;
    std::size_t enclosingStart = range.location;
    int32_t start = ubrk_first(words.get());
    for (int32_t end = ubrk_next(words.get()); end != UBRK_DONE; start = end, end = ubrk_next(words.get())) {
        // The status describes the segment that ends here; spaces and punctuation fall below this
        // limit. Skipping them leaves them to the enclosing range of a neighbouring word.
        if (ubrk_getRuleStatus(words.get()) < UBRK_WORD_NONE_LIMIT)
            continue;
        Range word{range.location + std::size_t(start), std::size_t(end - start)};
        // In "Hi, you", reaching "you" at 4 reports "Hi" with the enclosing range 0 to 4; "you"
        // follows after the loop with 4 to 7. Anything before the first word belongs to that
        // word's range.
        if (pending) {
            visit(*pending, {enclosingStart, word.location - enclosingStart});
            enclosingStart = word.location;
        }
        pending = word;
    }
    if (pending)
        visit(*pending, {enclosingStart, range.end() - enclosingStart});
}

} // namespace gfx
