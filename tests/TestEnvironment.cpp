// Linked into every test program: the user's XDG folders point below $SARVIK_TEST_TMP before anything runs
// (the build tree's test-tmp folder, as CTest sets it, when a test program is run on its own),
// so that the standard user defaults, documents and caches that code reaches on its own never touch the real
// ones. Mesa's software renderer draws on the calling thread and keeps no shader cache on disk: its worker threads
// and the cache's writer thread, still winding down when a test program exits, crash the leak checker's thread
// suspension.
#include <cstdlib>
#include <string>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        ::setenv("LP_NUM_THREADS", "0", 0);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        const char* given = std::getenv("SARVIK_TEST_TMP");
        if (!given || !*given)
            ::setenv("SARVIK_TEST_TMP", SARVIK_BINARY_DIR "/test-tmp", 1);
        const char* root = std::getenv("SARVIK_TEST_TMP");
        const std::string base = std::string(root) + "/xdg/";
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            ::setenv(name, (base + name).c_str(), 1);
    }
} environment;

} // namespace
