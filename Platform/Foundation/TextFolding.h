// Folding of texts for comparison and sorting: case-, diacritic- and width-insensitive, in the current
// locale.
#pragma once

#include <string>
#include <string_view>

namespace fnd {

enum FoldOptions : unsigned {
    FoldCase = 1u << 0,
    FoldDiacritics = 1u << 1,
    FoldWidth = 1u << 2,
    FoldAll = FoldCase | FoldDiacritics | FoldWidth,
};

// Folds a UTF-8 text: case to the case-folded (lower) form, diacritics removed ("é" to "e"), full- and
// half-width forms to their ordinary ones. Control characters such as 0x7F stay as they are.
std::string fold(std::string_view text, unsigned options = FoldAll);

// Upper case by the rules of the current locale.
std::string upperCase(std::string_view text);

// fold() with every option, then upper case: the form of section letters and sort names.
std::string foldUpper(std::string_view text);

// The order of names a person expects, in the current locale: case ignored, and runs of digits compared by
// their value ("Partner 2" before "Partner 10"). Negative, zero or positive.
int localizedStandardCompare(std::string_view a, std::string_view b);

} // namespace fnd
