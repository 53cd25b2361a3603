// Built into each optimised program whose heap is mimalloc's (sarvik_program in cmake/Sarvik.cmake), not into
// the Foundation library: its set-up runs before main.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mimalloc.h>
#include <sys/mman.h>

namespace {

// A start touches tens of megabytes of fresh memory (screens, images, the store), and on a virtual machine
// each first touch of a page is costly. The main thread's first segment and the next 64 MB of the heap are
// offered to transparent huge pages (a few faults instead of thousands); beyond them the heap takes ordinary
// pages, so that a large import's peak does not grow by whole huge pages.
constexpr std::size_t FirstHeap = std::size_t(64) << 20;
// mimalloc's segments are 32 MB, on 32 MB boundaries.
constexpr std::size_t SegmentSize = std::size_t(32) << 20;

// The main thread's first segment was taken from the system before this runs (the loader's and the
// libraries' own set-up allocate): its untouched part fills with huge pages.
void offerFirstSegment() {
    void* volatile probe = std::malloc(16);
    auto segment = reinterpret_cast<std::uintptr_t>(probe) & ~(SegmentSize - 1);
    std::free(probe);
    madvise(reinterpret_cast<void*>(segment), SegmentSize, MADV_HUGEPAGE);
}

// The next segments, of every thread, come from one mapping given to mimalloc as an ordinary arena (its own
// reservation of large pages would serve only allocations that ask for large pages themselves).
void addFirstArena() {
    std::size_t mapped = FirstHeap + SegmentSize;
    void* region =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        return;
    auto begin = reinterpret_cast<std::uintptr_t>(region), end = begin + mapped;
    auto start = (begin + SegmentSize - 1) & ~(SegmentSize - 1);
    if (start > begin)
        munmap(region, start - begin);
    if (end > start + FirstHeap)
        munmap(reinterpret_cast<void*>(start + FirstHeap), end - (start + FirstHeap));
    auto* arena = reinterpret_cast<void*>(start);
    madvise(arena, FirstHeap, MADV_HUGEPAGE);
    if (!mi_manage_os_memory(arena, FirstHeap, true, false, true, -1))
        munmap(arena, FirstHeap);
}

// Freed memory goes back to the system after a second unused instead of mimalloc's 25 ms: an import frees and
// takes again hundreds of megabytes of values and texts, kind after kind, and each page given back is faulted
// in anew (the x100 import's reading of values took half again as long). Its peak grows by about 5 MB.
constexpr long DecommitDelayMilliseconds = 1000;

const bool programHeapPrepared = [] {
    mi_option_set(mi_option_decommit_delay, DecommitDelayMilliseconds);
    offerFirstSegment();
    addFirstArena();
    return true;
}();

} // namespace
