// Base64 (RFC 4648, standard alphabet with padding) for data inside texts: JSON, property lists, archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

std::string base64Encode(const void* bytes, std::size_t size);
inline std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    return base64Encode(bytes.data(), bytes.size());
}
// White space (as found in property lists) is skipped; missing padding is accepted. Nothing when the text
// holds any other character outside the alphabet or is cut in the middle of a byte.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace fnd
