// Linked into the test programs that run the browser engine, whose libraries the sanitisers cannot see
// through:
// - its script library calls the standard library's shared-pointer code, which the programs' instrumented
// copy
//   provides, on types of its own that the type check cannot see;
// - the leak check at exit would scan the thread-local blocks of the engine's threads, which GLib and the
//   engine have already torn down, and crash; the allocations they keep for the process are not reported.
extern "C" const char* __ubsan_default_options() {
    return "suppressions=" SARVIK_SOURCE_DIR "/tests/UBSanSuppressions.txt";
}

extern "C" const char* __lsan_default_options() {
    return "use_tls=0:suppressions=" SARVIK_SOURCE_DIR "/tests/EngineLeakSuppressions.txt";
}
