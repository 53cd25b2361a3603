// Declarations of the GL layer's classes, for headers that only pass them along.
#pragma once

namespace gl {
class CallRecorder;
class Context;
class Display;
class Functions;
struct Extensions;
} // namespace gl
