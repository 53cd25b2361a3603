#include "Base/UI/HVFetchedResultsController.h"

#include "Base/Core/StringHelpers.h"
#include "Platform/Foundation/Utf8.h"

#include <vector>

namespace {

// Where each character starts; a byte that starts no well-formed sequence counts as one character.
std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        std::size_t length = fnd::utf8SequenceLength(text, i);
        i += length ? length : 1;
    }
    return starts;
}

} // namespace

std::string HVFetchedResultsController::sectionIndexTitleForSectionName(const std::string& name) const {
    std::int64_t n = numberOfChar_;
    if (n == 0)
        return store::FetchedResultsController::sectionIndexTitleForSectionName(name);
    if (n == std::numeric_limits<std::int64_t>::max())
        return standardize(name);
    auto starts = characterStarts(name);
    auto length = static_cast<std::int64_t>(starts.size());
    if (n > 0 && length >= n)
        return standardize(std::string_view(name).substr(0, n == length ? name.size() : starts[n]));
    if (n < 0 && length + n >= 0) // not -n: the smallest value has no opposite
        return standardize(std::string_view(name).substr(starts[static_cast<std::size_t>(length + n)]));
    return standardize(name);
}
