// Libraries opened on demand rather than linked: SDL2 (the window, sound devices), FFmpeg (sound and video
// files) and libcurl (HTTP) bring tens of libraries each, which a start that does not use them yet should not
// load.
#pragma once

#include <string>

namespace fnd::dynamic {

// Opens the library by its file name, once for the process and never closed (what is opened again is found
// in place), its symbols visible to the libraries opened after it. Null when it cannot be opened, with why
// in `error` unless that already holds a reason.
void* open(const char* fileName, std::string& error);
// The named symbol of the library (of every library opened with global symbols when the handle is
// RTLD_DEFAULT), or null with why in `error` unless that already holds a reason.
void* symbol(void* handle, const char* name, std::string& error);

// SDL2's file name, for the window host and the sound devices.
inline constexpr const char* kSDL2FileName = "libSDL2-2.0.so.0";

} // namespace fnd::dynamic

// A table of functions named by an X-macro list: SARVIK_DYNAMIC_MEMBER declares one member a function,
// SARVIK_DYNAMIC_BIND fills one in a function that has the table as `library` (whose `error` keeps the first
// failure) and the library's handle as `handle`. The headers that declare the functions are the user's.
#define SARVIK_DYNAMIC_MEMBER(name) decltype(&::name) name = nullptr;
#define SARVIK_DYNAMIC_BIND(name)                                                                            \
    library.name = reinterpret_cast<decltype(&::name)>(::fnd::dynamic::symbol(handle, #name, library.error));

// The table of a library's functions (SARVIK_DYNAMIC_TABLE) and the function that loads it on first use and
// keeps it for the process (SARVIK_DYNAMIC_LOADER), for a library named by its file name with its functions
// in an X-macro list. A table whose `error` is not empty holds no function to call.
#define SARVIK_DYNAMIC_TABLE(Type, FUNCTIONS)                                                                \
    struct Type {                                                                                            \
        FUNCTIONS(SARVIK_DYNAMIC_MEMBER)                                                                     \
        std::string error;                                                                                   \
    };
#define SARVIK_DYNAMIC_LOADER(Type, accessor, fileName, FUNCTIONS)                                           \
    const Type& accessor() {                                                                                 \
        static const Type library = [] {                                                                     \
            Type library;                                                                                    \
            if (void* handle = ::fnd::dynamic::open(fileName, library.error)) {                              \
                FUNCTIONS(SARVIK_DYNAMIC_BIND)                                                               \
            }                                                                                                \
            return library;                                                                                  \
        }();                                                                                                 \
        return library;                                                                                      \
    }
