// Allocation of store objects: those made by the thousand during a fetch share a few large blocks.
#pragma once

#include <cstddef>
#include <memory>

namespace store {

namespace detail {
struct ArenaBlock;
void* allocateObject(std::size_t bytes);
void deallocateObject(void* p) noexcept;
} // namespace detail

// Takes its memory from the thread's ObjectArena while one is open, else from the heap. An object may
// outlive the arena and be released on any thread: a block goes back to the heap with its last object.
template <typename T> struct ObjectAllocator {
    static_assert(alignof(T) <= 16, "objects are placed on 16-byte boundaries");
    using value_type = T;
    ObjectAllocator() = default;
    template <typename U> ObjectAllocator(const ObjectAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(detail::allocateObject(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { detail::deallocateObject(p); }
    template <typename U> bool operator==(const ObjectAllocator<U>&) const noexcept { return true; }
};

// How entity factories make their instances.
template <typename T> std::shared_ptr<T> makeObject() {
    return std::allocate_shared<T>(ObjectAllocator<T>());
}

// While it is open, objects made on this thread come from shared blocks rather than one heap allocation
// each: tens of thousands of faults cost a few dozen allocations. Arenas nest; the innermost serves.
class ObjectArena {
public:
    // expected: about how many objects will be made, so that a small fetch takes a small block.
    explicit ObjectArena(std::size_t expected);
    ~ObjectArena();
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    void* allocate(std::size_t bytes);

private:
    void release();

    ObjectArena* outer_;
    std::size_t expected_;
    detail::ArenaBlock* block_ = nullptr;
    std::size_t made_ = 0; // objects made in block_
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace store
