// Text put into HTML or XML markup: "&", "<", ">" and '"' escaped, so that it can neither add markup nor
// close an attribute.
#pragma once

#include <string>
#include <string_view>

namespace fnd {

inline std::string markupEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace fnd
