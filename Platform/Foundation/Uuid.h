// Random identifiers in the platform's text form: 36 characters, upper-case hexadecimal in groups of
// 8-4-4-4-12.
#pragma once

#include <string>

namespace fnd {

std::string makeUuidString();

} // namespace fnd
