// The heap's set-up of an optimised program whose heap is mimalloc's (Platform/Foundation/ProgramHeap.cpp, built
// into the program where SARVIK_HEAP_MIMALLOC is defined, not into the Foundation library).
#pragma once

namespace fnd {

// Faults in, on a thread of its own, the part of the main thread's first heap segment that a start fills
// before its first screen is up, while the main thread goes on with the start. Call it once, when the command
// line says the program goes on to start.
void fillStartHeapAhead();

} // namespace fnd
