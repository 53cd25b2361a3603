// The spell checker of text inputs, on Hunspell and the installed dictionaries: misspelled words found by
// their Unicode word breaks, and the guesses for one.
#pragma once

#include "Platform/Graphics/AttributedString.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TextChecker {
public:
    TextChecker();
    ~TextChecker();
    TextChecker(const TextChecker&) = delete;
    TextChecker& operator=(const TextChecker&) = delete;

    // The languages of the installed dictionaries ("en_US"), sorted; "en_US" when none is found.
    static std::vector<std::string> availableLanguages();
    // Where the dictionaries are looked for: $SARVIK_DICTIONARIES, else the system's hunspell folder.
    static std::string dictionaryFolder();

    // The first misspelled word of the range from `start` on (then, when wrapping, from the range's start up
    // to `start`); {NotFound, 0} when there is none or the language has no dictionary. Words with digits
    // are no words to check.
    gfx::Range rangeOfMisspelledWord(const std::u16string& text, gfx::Range range, std::size_t start, bool wrap,
                                     const std::string& language);
    // The dictionary's guesses for the word in the range, best first.
    std::vector<std::string> guessesForWordRange(gfx::Range range, const std::u16string& text,
                                                 const std::string& language);

private:
    struct Dictionary;
    Dictionary* dictionary(const std::string& language);
    bool isMisspelled(const std::u16string& word, const std::string& language);

    std::map<std::string, std::unique_ptr<Dictionary>> dictionaries_;
};

} // namespace ui
