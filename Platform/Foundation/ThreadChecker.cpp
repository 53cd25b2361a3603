/*
 * Reports a debug build's use from a wrong thread on stderr, then aborts the process.
 */
#include "Platform/Foundation/ThreadChecker.h"

#include <cstdio>
#include <cstdlib>

namespace fnd {

#ifndef NDEBUG
void ThreadChecker::failed(const char* what) {
    std::fprintf(stderr, "%s used on a thread other than the one that owns it\n", what);
    std::fflush(stderr);
    std::abort();
}
#endif

} // namespace fnd
