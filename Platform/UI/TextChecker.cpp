/*
 * Finds misspelled words in UTF-16 text and suggests replacements through Hunspell. Both public
 * queries go through dictionary(), which opens a language on first use and keeps the result for
 * the life of the checker, including a failed attempt. A language that could not be opened has a
 * null handle, and the queries then report no mistakes and no guesses instead of an error. Text is
 * converted to UTF-8 just before it is passed to Hunspell.
 */
#include "Platform/UI/TextChecker.h"
#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Graphics/TextDetection.h"

#include <hunspell/hunspell.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

// Hunspell, loaded when the first dictionary is opened rather than at the start.
#define SARVIK_HUNSPELL_FUNCTIONS(X)                                                                         \
    X(Hunspell_create)                                                                                       \
    X(Hunspell_destroy)                                                                                      \
    X(Hunspell_free_list)                                                                                    \
    X(Hunspell_spell)                                                                                        \
    X(Hunspell_suggest)

namespace ui {

namespace {

// Without Hunspell no dictionary opens.
SARVIK_DYNAMIC_TABLE(HunspellLibrary, SARVIK_HUNSPELL_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(HunspellLibrary, hunspell, "libhunspell-1.7.so.0", SARVIK_HUNSPELL_FUNCTIONS)

} // namespace

// Owns one Hunspell handle and destroys it with the entry. A null handle records that the language
// could not be opened.
struct TextChecker::Dictionary {
    Hunhandle* handle = nullptr;
    ~Dictionary() {
        if (handle)
            hunspell().Hunspell_destroy(handle);
    }
};

// Defined here, where Dictionary is a complete type, because the map's unique_ptr needs that to
// delete its entries.
TextChecker::TextChecker() = default;
TextChecker::~TextChecker() = default;

std::string TextChecker::dictionaryFolder() {
    const char* folder = std::getenv("SARVIK_DICTIONARIES");
    // A variable that is set but empty counts as unset.
    return folder && *folder ? folder : "/usr/share/hunspell";
}

std::vector<std::string> TextChecker::availableLanguages() {
    std::vector<std::string> languages;
    std::error_code error;
    // With the error code, a missing or unreadable folder yields an empty loop instead of an
    // exception, and the fallback below applies.
    for (const auto& entry : std::filesystem::directory_iterator(dictionaryFolder(), error)) {
        std::filesystem::path path = entry.path();
        if (path.extension() != ".dic")
            continue;
        std::filesystem::path affix = path;
        affix.replace_extension(".aff");
        // A language counts only when both files are there: en_US.dic without en_US.aff is passed
        // over.
        if (std::filesystem::exists(affix, error))
            languages.push_back(path.stem().string());
    }
    // Directory iteration has no defined order.
    std::sort(languages.begin(), languages.end());
    // Keeps the list from being empty; it does not mean that this dictionary can be opened.
    if (languages.empty())
        languages.push_back("en_US");
    return languages;
}

// Looks in the cache first. Failures are stored as well, so the disk is not searched again for
// each word, and a dictionary installed later is not noticed by a checker that has already tried
// that language.
TextChecker::Dictionary* TextChecker::dictionary(const std::string& language) {
    auto it = dictionaries_.find(language);
    if (it != dictionaries_.end())
        return it->second.get();
    auto made = std::make_unique<Dictionary>();
    // Only a plain name: a language never reaches outside the dictionary folder.
    bool plain = !language.empty() && language.find('/') == std::string::npos && language.find("..") == std::string::npos;
    std::filesystem::path base = std::filesystem::path(dictionaryFolder()) / language;
    std::error_code error;
    if (plain && hunspell().error.empty() && std::filesystem::exists(base.string() + ".dic", error) &&
        std::filesystem::exists(base.string() + ".aff", error))
        made->handle =
            hunspell().Hunspell_create((base.string() + ".aff").c_str(), (base.string() + ".dic").c_str());
    // Taken before the move empties the local pointer. It stays valid because the map holds the
    // object by pointer and entries are not removed.
    Dictionary* result = made.get();
    dictionaries_[language] = std::move(made);
    return result;
}

bool TextChecker::isMisspelled(const std::u16string& word, const std::string& language) {
    Dictionary* d = dictionary(language);
    if (!d || !d->handle)
        return false;
    // Words containing an ASCII digit, such as "mp3", are passed as correct. Hunspell_spell below
    // returns 0 for a word it does not accept.
    if (std::any_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return hunspell().Hunspell_spell(d->handle, gfx::toUTF8(word).c_str()) == 0;
}

gfx::Range TextChecker::rangeOfMisspelledWord(const std::u16string& text, gfx::Range range, std::size_t start,
                                              bool wrap, const std::string& language) {
    // The location is limited first, so the subtraction for the length cannot wrap around. For a
    // text of 10, the range {4, 20} becomes {4, 6}, and a start of 2 moves to 4.
    range.location = std::min(range.location, text.size());
    range.length = std::min(range.length, text.size() - range.location);
    start = std::clamp(start, range.location, range.end());
    auto search = [&](gfx::Range part) {
        gfx::Range found{gfx::Range::NotFound, 0};
        gfx::enumerateWords(text, part, [&](gfx::Range word, gfx::Range) {
            // The enumeration runs on after a hit, but this test keeps the first word and spares
            // the later ones a lookup.
            if (found.location == gfx::Range::NotFound &&
                isMisspelled(text.substr(word.location, word.length), language))
                found = word;
        });
        return found;
    };
    gfx::Range found = search({start, range.end() - start});
    // The second pass covers just the part before the start: with range {0, 20} and start 8, first
    // {8, 12}, then {0, 8}.
    if (found.location == gfx::Range::NotFound && wrap && start > range.location)
        found = search({range.location, start - range.location});
    return found;
}

std::vector<std::string> TextChecker::guessesForWordRange(gfx::Range range, const std::u16string& text,
                                                          const std::string& language) {
    std::vector<std::string> guesses;
    Dictionary* d = dictionary(language);
    // A location at or past the end returns here, which also protects the subtraction and substr
    // below.
    if (!d || !d->handle || range.location >= text.size())
        return guesses;
    range.length = std::min(range.length, text.size() - range.location);
    char** list = nullptr;
    int count = hunspell().Hunspell_suggest(d->handle, &list,
                                            gfx::toUTF8(text.substr(range.location, range.length)).c_str());
    for (int i = 0; i < count; ++i)
        guesses.push_back(list[i]);
    // Hunspell allocated the list, so it must free it too, after the strings have been copied out.
    if (list)
        hunspell().Hunspell_free_list(d->handle, &list, count);
    return guesses;
}

} // namespace ui
