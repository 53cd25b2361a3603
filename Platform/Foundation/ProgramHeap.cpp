// Built into each optimised program whose heap is mimalloc's (sarvik_program in cmake/Sarvik.cmake), not into
// the Foundation library: its set-up runs before main.
#include <cstddef>
#include <mimalloc.h>

namespace {

// A start touches tens of megabytes of fresh memory (screens, images, the store), and on a virtual machine
// each first touch of a page is costly. The heap's first 64 MB are offered to transparent huge pages (a few
// faults instead of thousands); beyond them it takes ordinary pages, so that a large import's peak does not
// grow by whole huge pages. Where huge pages are off, this only reserves the first 64 MB of address space
// ahead.
const bool programHeapPrepared = [] {
    mi_option_enable(mi_option_large_os_pages);
    mi_reserve_os_memory(std::size_t(64) << 20, true, true);
    mi_option_disable(mi_option_large_os_pages);
    return true;
}();

} // namespace
