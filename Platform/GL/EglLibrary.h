// EGL's functions, loaded when the first GL context is made rather than at the start: a start that shows no
// map never needs them, and libEGL brings its dispatch library with it.
#pragma once

#include "Platform/Foundation/DynamicLibrary.h"

#include <EGL/egl.h>

#include <string>

#define SARVIK_EGL_FUNCTIONS(X)                                                                              \
    X(eglBindAPI)                                                                                            \
    X(eglChooseConfig)                                                                                       \
    X(eglCreateContext)                                                                                      \
    X(eglDestroyContext)                                                                                     \
    X(eglGetCurrentContext)                                                                                  \
    X(eglGetError)                                                                                           \
    X(eglGetProcAddress)                                                                                     \
    X(eglInitialize)                                                                                         \
    X(eglMakeCurrent)                                                                                        \
    X(eglQueryString)                                                                                        \
    X(eglTerminate)

namespace gl {

SARVIK_DYNAMIC_TABLE(Egl, SARVIK_EGL_FUNCTIONS)

// Loaded on first use and kept for the process.
const Egl& egl();

} // namespace gl
