/*
 * Instantiates the loader behind egl() for the listed functions, from libEGL.so.1.
 */
#include "Platform/GL/EglLibrary.h"

namespace gl {

SARVIK_DYNAMIC_LOADER(Egl, egl, "libEGL.so.1", SARVIK_EGL_FUNCTIONS)

} // namespace gl
