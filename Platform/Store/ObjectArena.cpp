#include "Platform/Store/ObjectArena.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SARVIK_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SARVIK_ARENA_ASAN 1
#endif
#endif
#ifdef SARVIK_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace store {

namespace detail {

// A block holds itself once for its arena and once per object still in it. While its arena makes objects
// in it, it holds itself once more for each byte it has, which no number of objects can use up, and the
// arena settles the objects it made when it lets go: one atomic step per block rather than per object.
struct ArenaBlock {
    explicit ArenaBlock(std::size_t size) : holds(1 + size), bytes(size) {}
    std::atomic<std::size_t> holds;
    std::size_t bytes; // of the whole block
    void drop(std::size_t n = 1) noexcept;
};

} // namespace detail

namespace {

// Before each object: the block it lives in (null: the heap) and its size. 16 bytes keep the object on
// the boundary operator new gives.
struct Header {
    detail::ArenaBlock* block;
    std::size_t bytes;
};
static_assert(sizeof(Header) == 16);
constexpr std::size_t kBlockHead = 16;
static_assert(sizeof(detail::ArenaBlock) <= kBlockHead);
constexpr std::size_t kLargestBlock = 64 * 1024;
// Larger objects are rare and go to the heap.
constexpr std::size_t kLargestObject = 4096;

thread_local detail::ArenaCursor* current = nullptr;

std::size_t roundUp(std::size_t n) {
    return (n + 15) & ~std::size_t(15);
}

// Full-sized blocks whose objects are all gone wait here for the next large fetch, up to a bound: given
// back, the heap returns their pages to the system, and the next fetch would fault every page in again,
// which costs more than making its objects.
constexpr std::size_t kSpareBlocks = 128;
struct SpareBlocks {
    SpareBlocks() { blocks.reserve(kSpareBlocks); }
    std::mutex mutex;
    std::vector<void*> blocks;
};

SpareBlocks& spareBlocks() {
    // Never destroyed: objects may let go of their blocks while the program ends.
    static auto* spares = new SpareBlocks;
    return *spares;
}

void* takeSpareBlock() {
    auto& spares = spareBlocks();
    void* raw = nullptr;
    {
        std::lock_guard lock(spares.mutex);
        if (spares.blocks.empty())
            return nullptr;
        raw = spares.blocks.back();
        spares.blocks.pop_back();
    }
#ifdef SARVIK_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(raw, kLargestBlock);
#endif
    return raw;
}

bool keepSpareBlock(void* raw) {
    auto& spares = spareBlocks();
    std::lock_guard lock(spares.mutex);
    if (spares.blocks.size() >= kSpareBlocks)
        return false;
#ifdef SARVIK_ARENA_ASAN
    // A stale pointer into a spare block is caught as it would be on the heap.
    ASAN_POISON_MEMORY_REGION(raw, kLargestBlock);
#endif
    spares.blocks.push_back(raw);
    return true;
}

} // namespace

void detail::ArenaBlock::drop(std::size_t n) noexcept {
    if (holds.fetch_sub(n, std::memory_order_acq_rel) != n)
        return;
    const std::size_t size = bytes;
    this->~ArenaBlock();
    void* raw = this;
    if (size == kLargestBlock && keepSpareBlock(raw))
        return;
    ::operator delete(raw);
}

namespace {

void* allocateOnHeap(std::size_t bytes) {
    auto* raw = static_cast<char*>(::operator new(sizeof(Header) + bytes));
    Header header{nullptr, bytes};
    std::memcpy(raw, &header, sizeof header);
    return raw + sizeof(Header);
}

} // namespace

namespace {

// The block this thread last gave objects back to and how many, while a DropRun is open.
struct HeldDrops {
    bool open = false;
    detail::ArenaBlock* block = nullptr;
    std::size_t count = 0;
    void settle() noexcept {
        if (block)
            block->drop(count);
        block = nullptr;
        count = 0;
    }
};
thread_local HeldDrops heldDrops;

void dropFrom(detail::ArenaBlock* block) noexcept {
    HeldDrops& held = heldDrops;
    if (!held.open) {
        block->drop();
        return;
    }
    if (held.block != block) {
        held.settle();
        held.block = block;
    }
    ++held.count;
}

} // namespace

detail::DropRun::DropRun() noexcept : opened_(!heldDrops.open) {
    heldDrops.open = true;
}

detail::DropRun::~DropRun() {
    if (!opened_)
        return;
    heldDrops.settle();
    heldDrops.open = false;
}

void* detail::allocateObject(std::size_t bytes) {
    return current ? current->allocate(bytes) : allocateOnHeap(bytes);
}

void detail::deallocateObject(void* p) noexcept {
    char* raw = static_cast<char*>(p) - sizeof(Header);
    Header header;
    std::memcpy(&header, raw, sizeof header);
    if (!header.block) {
        ::operator delete(raw);
        return;
    }
#ifdef SARVIK_ARENA_ASAN
    // A stale pointer into a block that lives on is caught as it would be on the heap.
    ASAN_POISON_MEMORY_REGION(raw, sizeof(Header) + header.bytes);
#endif
    dropFrom(header.block);
}

ObjectArena::ObjectArena(std::size_t expected) : cursor_(expected), outer_(current) {
    current = &cursor_;
}

ObjectArena::~ObjectArena() {
    current = outer_;
}

detail::ArenaScope::ArenaScope(ArenaCursor* cursor) : opened_(cursor && !current) {
    if (opened_)
        current = cursor;
}

detail::ArenaScope::~ArenaScope() {
    if (opened_)
        current = nullptr;
}

detail::ArenaCursor::ArenaCursor(std::size_t expected, bool growing)
    : expected_(std::max<std::size_t>(expected, 1)), growing_(growing) {}

void detail::ArenaCursor::release() {
    if (block_)
        block_->drop(block_->bytes - made_ + 1);
    block_ = nullptr;
    made_ = 0;
    next_ = end_ = nullptr;
}

void* detail::ArenaCursor::allocate(std::size_t bytes) {
    if (bytes > kLargestObject)
        return allocateOnHeap(bytes);
    const std::size_t need = sizeof(Header) + roundUp(bytes);
    if (static_cast<std::size_t>(end_ - next_) < need) {
        release();
        // A cursor that made what it expected (or that keeps growing) expects as many again: what is made
        // past an expectation never takes a block a piece.
        if (growing_ || expected_ <= 1)
            expected_ = std::max(expected_, madeInAll_);
        // Room for what is still expected, up to a block of a size the heap serves without mapping pages.
        std::size_t size = std::clamp(kBlockHead + need * expected_, kBlockHead + need, kLargestBlock);
        void* spare = size == kLargestBlock ? takeSpareBlock() : nullptr;
        char* raw = static_cast<char*>(spare ? spare : ::operator new(size));
        block_ = new (raw) detail::ArenaBlock(size);
        next_ = raw + kBlockHead;
        end_ = raw + size;
    }
    char* raw = next_;
    next_ += need;
    if (expected_ > 1 && !growing_)
        --expected_;
    ++made_;
    ++madeInAll_;
#ifdef SARVIK_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(raw, need);
#endif
    Header header{block_, bytes};
    std::memcpy(raw, &header, sizeof header);
    return raw + sizeof(Header);
}

} // namespace store
