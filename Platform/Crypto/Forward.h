// Declarations of the crypto layer, for headers that only pass its types along.
#pragma once

#include <cstdint>
#include <vector>

namespace crypto {

class ByteView;
using Bytes = std::vector<std::uint8_t>;

} // namespace crypto
