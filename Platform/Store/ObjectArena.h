// Allocation of store objects and their storage: objects made by the thousand share a few large blocks.
#pragma once

#include <cstddef>
#include <memory>

namespace store {

namespace detail {
struct ArenaBlock;
class ArenaCursor;
// From the thread's open arena, else from the heap; either way deallocateObject gives it back, on any thread.
void* allocateObject(std::size_t bytes);
void deallocateObject(void* p) noexcept;

// Hands out the memory of one block after the other. A block goes back to the heap with the last of what was
// made in it, whichever thread lets go of it, even after its cursor is gone.
class ArenaCursor {
public:
    // expected: about how many allocations will follow, so that a few take a small block. Once that many
    // are made (at every block, if it is growing), it expects as many again as it made so far.
    explicit ArenaCursor(std::size_t expected, bool growing = false);
    ~ArenaCursor() { release(); }
    ArenaCursor(const ArenaCursor&) = delete;
    ArenaCursor& operator=(const ArenaCursor&) = delete;

    void* allocate(std::size_t bytes);
    // Lets go of the block being filled; the next allocation starts another.
    void release();

private:
    std::size_t expected_;
    std::size_t madeInAll_ = 0;
    bool growing_;
    ArenaBlock* block_ = nullptr;
    std::size_t made_ = 0; // in block_
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Makes a cursor the thread's open arena for as long as it lives, unless one is open already: an arena
// opened by the caller (a large fetch) keeps serving. A null cursor opens nothing.
class ArenaScope {
public:
    explicit ArenaScope(ArenaCursor* cursor);
    explicit ArenaScope(ArenaCursor& cursor) : ArenaScope(&cursor) {}
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    bool opened_;
};

// While one lives on this thread, what deallocateObject gives back to a block is counted and handed to the
// block once for a run of objects in it, rather than with an atomic step each: for letting go of a great many
// objects made together (a large context's teardown). Runs nest; the outermost settles as it ends.
class DropRun {
public:
    DropRun() noexcept;
    ~DropRun();
    DropRun(const DropRun&) = delete;
    DropRun& operator=(const DropRun&) = delete;

private:
    bool opened_;
};

// n value-initialised elements from allocateObject; destroyArray ends them and gives their memory back.
template <typename T> T* makeArray(std::size_t n) {
    T* made = static_cast<T*>(allocateObject(n * sizeof(T)));
    std::uninitialized_value_construct_n(made, n);
    return made;
}
template <typename T> void destroyArray(T* array, std::size_t n) noexcept {
    std::destroy_n(array, n);
    deallocateObject(array);
}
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

    void* allocate(std::size_t bytes) { return cursor_.allocate(bytes); }

private:
    detail::ArenaCursor cursor_;
    detail::ArenaCursor* outer_;
};

} // namespace store
