#include "Platform/Foundation/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace fnd {

// Written straight to the error stream: the log may be what broke, and the program stops right after.
void assertionFailed(const char* condition, const char* message, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: %s does not hold: %s\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

} // namespace fnd
