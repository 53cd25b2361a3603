// Built into each optimised program whose heap is mimalloc's (sarvik_program in cmake/Sarvik.cmake), not into
// the Foundation library: its set-up runs before main.
#include "Platform/Foundation/ProgramHeap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mimalloc.h>
#include <sys/mman.h>
#include <thread>

namespace {

// A start touches tens of megabytes of fresh memory (screens, images, the store), and on a virtual machine
// each first touch of a page is costly. The main thread's first segment and the next 64 MB of the heap are
// offered to transparent huge pages (a few faults instead of thousands); beyond them the heap takes ordinary
// pages, so that a large import's peak does not grow by whole huge pages.
constexpr std::size_t FirstHeap = std::size_t(64) << 20;
// mimalloc's segments are 32 MB, on 32 MB boundaries.
constexpr std::size_t SegmentSize = std::size_t(32) << 20;

constexpr std::size_t HugePage = std::size_t(2) << 20, SmallPage = 4096;
// Linux's advice to make huge pages of a range at once (from 6.1; older kernels refuse it).
constexpr int CollapseAdvice = 25;
// Linux's advice to fault a range in, writable, at once (from 5.14; older kernels refuse it).
constexpr int PopulateWriteAdvice = 23;

// The main thread's first segment, found by the set-up.
void* firstSegment = nullptr;

// The main thread's first segment was taken from the system before this runs (the loader's and the
// libraries' own set-up allocate): its untouched part fills with huge pages. A 2 MB part that already
// holds pages would take its later pages one by one (some 300 in a start, about 17 us each on this
// virtual machine, against about 1 ms to make it one huge page now, its pages copied): it is
// collapsed into a huge page here.
void offerFirstSegment() {
    void* volatile probe = std::malloc(16);
    auto segment = reinterpret_cast<std::uintptr_t>(probe) & ~(SegmentSize - 1);
    std::free(probe);
    auto* start = reinterpret_cast<void*>(segment);
    firstSegment = start;
    madvise(start, SegmentSize, MADV_HUGEPAGE);
    std::array<unsigned char, SegmentSize / SmallPage> resident;
    if (mincore(start, SegmentSize, resident.data()) != 0)
        return;
    constexpr std::size_t PagesInHugePage = HugePage / SmallPage;
    for (std::size_t part = 0; part < SegmentSize / HugePage; ++part) {
        const unsigned char* first = resident.data() + part * PagesInHugePage;
        const unsigned char* last = first + PagesInHugePage;
        if (std::any_of(first, last, [](unsigned char page) { return page & 1; }))
            madvise(static_cast<char*>(start) + part * HugePage, HugePage, CollapseAdvice);
    }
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

// A headless start to the menu fills the first 20 MB of the segment (its first 2 MB part is already made a
// huge page by the set-up). Each later part the main thread reached took a fresh huge page's fault on it, about
// a third of a millisecond each on this virtual machine and much more when the host has not backed that memory
// yet; a thread of its own now takes them on the other core while the main thread loads the store and the
// screens. The program's peak stays the same: these parts fill anyway. The faults only map zeroed pages where
// none are yet, so whatever the main thread has written meanwhile stays.
void fnd::fillStartHeapAhead() {
    constexpr std::size_t PartsFilledByStart = 10;
    if (!firstSegment)
        return;
    std::thread([segment = static_cast<char*>(firstSegment)] {
        for (std::size_t part = 1; part < PartsFilledByStart; ++part)
            madvise(segment + part * HugePage, HugePage, PopulateWriteAdvice);
    }).detach();
}
