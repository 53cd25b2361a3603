// Linked into the test programs that run the browser engine, whose libraries the sanitisers cannot see
// through:
// - its script library calls the standard library's shared-pointer code, which the programs' instrumented
// copy
//   provides, on types of its own that the type check cannot see;
// - the allocations that GLib, GTK and the engine keep for the process are not reported;
// - the leak check at exit crashes scanning the engine's threads once the process's teardown has begun, so it
//   runs before that (checkLeaksBeforeEngineTeardown).
#include "tests/EngineSanitizerOptions.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SARVIK_ENGINE_LEAK_CHECK 1
#endif
#endif

extern "C" const char* __ubsan_default_options() {
    return "suppressions=" SARVIK_SOURCE_DIR "/tests/UBSanSuppressions.txt";
}

extern "C" const char* __lsan_default_options() {
    return "suppressions=" SARVIK_SOURCE_DIR "/tests/EngineLeakSuppressions.txt";
}

namespace testsupport {

void checkLeaksBeforeEngineTeardown() {
#ifdef SARVIK_ENGINE_LEAK_CHECK
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] { __lsan_do_leak_check(); });
    }
#endif
}

} // namespace testsupport
