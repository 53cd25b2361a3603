// Linked into every sanitised program: allocations that system libraries keep for the life of the process and
// that the leak checker cannot always see referenced (fontconfig's configuration cache, D-Bus's connection
// bookkeeping, the browser engine's script heap while a page is open at exit), so a report at exit shows only
// what is ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n";
}
