#include "Platform/Foundation/DynamicLibrary.h"

#include <dlfcn.h>

namespace fnd::dynamic {

void* open(const char* fileName, std::string& error) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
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
