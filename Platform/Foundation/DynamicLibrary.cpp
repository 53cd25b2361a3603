#include "Platform/Foundation/DynamicLibrary.h"

#include <dlfcn.h>

namespace fnd::dynamic {

void* open(const char* fileName, std::string& error) {
    // Functions are bound at their first call, as for the libraries the program links: of the thousands of
    // entries that libcurl's Kerberos, RTMP and GMP libraries import, a start calls a few, and binding them
    // all walks the program's sixty libraries for each (about a tenth of the loading of libcurl).
    void* handle = dlopen(fileName, RTLD_LAZY | RTLD_GLOBAL);
    if (!handle && error.empty()) {
        const char* why = dlerror();
        error = std::string("cannot load ") + fileName + ": " + (why ? why : "unknown error");
    }
    return handle;
}

void* symbol(void* handle, const char* name, std::string& error) {
    void* found = dlsym(handle, name);
    if (!found && error.empty())
        error = std::string("no ") + name + " in a library loaded on demand";
    return found;
}

} // namespace fnd::dynamic
