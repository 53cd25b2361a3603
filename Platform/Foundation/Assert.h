// What must hold at a point of the code, stated where it holds rather than in a comment.
#pragma once

// SARVIK_ASSERT(condition, "why it must hold") checks the condition in debug and sanitised builds and stops the
// program with the condition, its file and line and the message when it is false. Optimised builds compile the
// check away without evaluating the condition, so it must have no effects of its own.
#if !defined(NDEBUG) || defined(SARVIK_ASSERTS)
#define SARVIK_ASSERT(condition, message)                                                                          \
    (static_cast<bool>(condition) ? void(0) : ::fnd::assertionFailed(#condition, message, __FILE__, __LINE__))
#else
#define SARVIK_ASSERT(condition, message) void(sizeof(static_cast<bool>(condition)))
#endif

namespace fnd {

[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file, int line) noexcept;

} // namespace fnd
