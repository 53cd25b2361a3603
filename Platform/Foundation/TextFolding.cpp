#include "Platform/Foundation/TextFolding.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace fnd {

namespace {

bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Languages whose casing rules differ from the root rules even for ASCII letters (dotted and dotless i).
bool hasSpecialCasing(const icu::Locale& locale) {
    const char* language = locale.getLanguage();
    return std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0 ||
           std::strcmp(language, "lt") == 0;
}

// Transliterators are costly to build and not to be shared between threads: one per thread and option set.
icu::Transliterator* transliterator(bool width, bool diacritics) {
    thread_local std::unique_ptr<icu::Transliterator> cache[4];
    auto& slot = cache[(width ? 1 : 0) | (diacritics ? 2 : 0)];
    if (!slot) {
        // Width first, so that half-width kana with their sound marks compose before the marks are dropped.
        icu::UnicodeString rules;
        if (width)
            rules += u"::Null; ::[[:dt=Wide:][:dt=Narrow:]] NFKC;"; // Null: a leading filter would be global
        if (diacritics)
            rules += u"::NFD; ::[:Nonspacing Mark:] Remove; ::NFC;";
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        slot.reset(icu::Transliterator::createFromRules(u"fold", rules, UTRANS_FORWARD, error, status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

// The ASCII letters from first to first + 25 moved to the same letters from target on.
std::string asciiShifted(std::string_view text, char first, char target) {
    std::string out(text);
    for (char& c : out)
        if (c >= first && c < first + 26)
            c = static_cast<char>(c - first + target);
    return out;
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string foldWithICU(std::string_view text, unsigned options);

// Below U+0250 (ASCII and the Latin letters with their accents) no character is a combining mark or has a
// width form, so each folds on its own and a text folds to its characters' folds one after another: they are
// looked up rather than handed to ICU, which costs microseconds per text.
constexpr UChar32 kLatinEnd = 0x250;

const std::array<std::string, kLatinEnd>& latinFolds(unsigned options) {
    static std::array<std::array<std::string, kLatinEnd>, FoldAll + 1> tables;
    static std::array<std::once_flag, FoldAll + 1> made;
    auto& table = tables[options & FoldAll];
    std::call_once(made[options & FoldAll], [&table, options] {
        for (UChar32 c = 0; c < kLatinEnd; ++c) {
            char bytes[4];
            int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, c);
            table[static_cast<std::size_t>(c)] = c < 0x80
                                                     ? std::string(bytes, static_cast<std::size_t>(length))
                                                     : foldWithICU(std::string_view(bytes, length), options);
            if (c < 0x80 && (options & FoldCase) && c >= 'A' && c <= 'Z')
                table[static_cast<std::size_t>(c)][0] = static_cast<char>(c - 'A' + 'a');
        }
    });
    return table;
}

// Nothing when the text holds a character from U+0250 on, or is not UTF-8.
std::optional<std::string> foldLatin(std::string_view text, unsigned options) {
    const auto& table = latinFolds(options);
    std::string out;
    out.reserve(text.size());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(text.data(), i, n, c);
        if (c < 0 || c >= kLatinEnd)
            return std::nullopt;
        out += table[static_cast<std::size_t>(c)];
    }
    return out;
}

std::string foldWithICU(std::string_view text, unsigned options) {
    icu::UnicodeString u = fromUTF8(text);
    if (options & (FoldWidth | FoldDiacritics))
        if (auto* t = transliterator(options & FoldWidth, options & FoldDiacritics))
            t->transliterate(u);
    if (options & FoldCase)
        u.foldCase();
    return toUTF8(u);
}

} // namespace

std::string fold(std::string_view text, unsigned options) {
    if (text.empty() || !options)
        return std::string(text);
    if (isASCII(text)) {
        return options & FoldCase ? asciiShifted(text, 'A', 'a') : std::string(text);
    }
    if (auto latin = foldLatin(text, options))
        return std::move(*latin);
    return foldWithICU(text, options);
}

std::string upperCase(std::string_view text) {
    const icu::Locale& locale = icu::Locale::getDefault();
    if (isASCII(text) && !hasSpecialCasing(locale)) {
        return asciiShifted(text, 'a', 'A');
    }
    icu::UnicodeString u = fromUTF8(text);
    u.toUpper(locale);
    return toUTF8(u);
}

std::string foldUpper(std::string_view text) {
    // An ASCII text folds to its lower case, which the root rules turn straight back up: one pass over it.
    if (isASCII(text) && !hasSpecialCasing(icu::Locale::getDefault()))
        return asciiShifted(text, 'a', 'A');
    return upperCase(fold(text, FoldAll));
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    // A collator is costly to build and not to be shared between threads: one per thread and locale.
    thread_local std::unique_ptr<icu::Collator> collator;
    thread_local std::string collatorLocale;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!collator || collatorLocale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            return a.compare(b);
        }
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        collatorLocale = locale.getName();
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                                    icu::StringPiece(b.data(), int32_t(b.size())), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace fnd
