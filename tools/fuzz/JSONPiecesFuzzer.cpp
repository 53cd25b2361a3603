// libFuzzer target: large texts are read in pieces, split by our own scanner between the parser's runs. Any
// text the pieces read must read the same in one whole parse, and any text the whole parse reads must read in
// pieces too, unless it is of a shape left to the whole parse (a byte order mark, large containers nested
// deeper than the split goes). The first byte picks the size of the pieces.
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONDOM.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t depthOf(const fnd::Value& value) {
    std::size_t deepest = 0;
    if (value.isArray())
        for (const auto& item : value.asArray())
            deepest = std::max(deepest, depthOf(item));
    else if (value.isDictionary())
        for (const auto& [key, item] : value.asDictionary())
            deepest = std::max(deepest, depthOf(item));
    else
        return 0;
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    const fnd::Value whole = fnd::parseJSON(text, error);
    const auto pieces = fnd::json::parseInPieces(text, piece);
    if (pieces) {
        if (!error.empty() || pieces->toJSON() != whole.toJSON())
            std::abort();
    } else if (error.empty() && !std::string_view(text).starts_with("\xEF\xBB\xBF") && depthOf(whole) < 60) {
        std::abort();
    }
    return 0;
}
