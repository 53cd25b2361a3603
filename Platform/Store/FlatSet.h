// An open-addressed hash set for the store's bookkeeping: one array, no allocation per element.
#pragma once

#include "Platform/Store/ObjectArena.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace store {

// Imports put hundreds of thousands of objects and relationship members into these sets; node-based sets
// spent most of that time in malloc and in cache misses while rehashing. A default-constructed T marks a free
// slot and is never an element. Linear probing with backward-shift erase, so no tombstones; erase and insert
// invalidate iterators. Iteration follows the slots, not insertion order. A Hash with a static `groupBits`
// gives runs of 2^groupBits consecutive hash values neighbouring slots (for keys that come in runs).
// The slots come from the thread's open object arena, if any (a context's relationship sets).
template <typename T, typename Hash> class FlatSet {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const T* at, const T* end) : at_(at), end_(end) { skip(); }
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at_ != b.at_; }

    private:
        void skip() {
            while (at_ != end_ && isFree(*at_))
                ++at_;
        }
        const T* at_ = nullptr;
        const T* end_ = nullptr;
    };
    using iterator = const_iterator;
    using value_type = T;

    FlatSet() = default;
    template <typename It> FlatSet(It first, It last) { insert(first, last); }
    FlatSet(const FlatSet& other) { *this = other; }
    FlatSet(FlatSet&& other) noexcept { *this = std::move(other); }
    FlatSet& operator=(const FlatSet& other) {
        if (this != &other) {
            clear();
            reserve(other.size_);
            for (const T& v : other)
                place(v);
            size_ = other.size_;
        }
        return *this;
    }
    FlatSet& operator=(FlatSet&& other) noexcept {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            size_ = std::exchange(other.size_, 0);
            shift_ = std::exchange(other.shift_, 64);
        }
        return *this;
    }

    bool empty() const { return size_ == 0; }
    // Brings the first slots into the cache ahead of a read.
    void prefetch() const { __builtin_prefetch(slots_.get()); }
    std::size_t size() const { return size_; }
    std::size_t count(const T& value) const { return contains(value) ? 1 : 0; }
    bool contains(const T& value) const {
        if (!size_ || isFree(value))
            return false;
        const std::size_t mask = capacity() - 1;
        for (std::size_t i = home(value);; i = (i + 1) & mask) {
            const T& slot = slots_[i];
            if (isFree(slot))
                return false;
            if (slot == value)
                return true;
        }
    }

    // True when the value was not there yet.
    bool insert(const T& value) {
        if (isFree(value))
            return false;
        if ((size_ + 1) * 4 > capacity() * 3)
            grow(size_ + 1);
        const std::size_t mask = capacity() - 1;
        for (std::size_t i = home(value);; i = (i + 1) & mask) {
            T& slot = slots_[i];
            if (isFree(slot)) {
                slot = value;
                ++size_;
                return true;
            }
            if (slot == value)
                return false;
        }
    }
    template <typename It> void insert(It first, It last) {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>)
            reserve(size_ + static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            insert(*first);
    }

    std::size_t erase(const T& value) {
        if (!size_ || isFree(value))
            return 0;
        const std::size_t mask = capacity() - 1;
        std::size_t i = home(value);
        for (;; i = (i + 1) & mask) {
            if (isFree(slots_[i]))
                return 0;
            if (slots_[i] == value)
                break;
        }
        // Pull later members of the probe run back so that no lookup stops early at the hole.
        for (std::size_t j = i;;) {
            j = (j + 1) & mask;
            if (isFree(slots_[j]))
                break;
            std::size_t k = home(slots_[j]);
            bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays)
                continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = T();
        --size_;
        return 1;
    }

    void clear() {
        if (capacity() > 64) {
            slots_.reset();
            shift_ = 64;
        } else {
            for (std::size_t i = 0; i < capacity(); ++i)
                slots_[i] = T();
        }
        size_ = 0;
    }

    void swap(FlatSet& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(size_, other.size_);
        std::swap(shift_, other.shift_);
    }

    void reserve(std::size_t n) {
        if (n * 4 > capacity() * 3)
            grow(n);
    }

    const_iterator begin() const { return {slots_.get(), slots_.get() + capacity()}; }
    const_iterator end() const { return {slots_.get() + capacity(), slots_.get() + capacity()}; }

    // Same members, whatever the slot order.
    friend bool operator==(const FlatSet& a, const FlatSet& b) {
        if (a.size_ != b.size_)
            return false;
        for (const T& v : a)
            if (!b.contains(v))
                return false;
        return true;
    }

private:
    static bool isFree(const T& value) { return value == T(); }
    std::size_t capacity() const { return slots_ ? std::size_t(1) << (64 - shift_) : 0; }
    std::size_t home(const T& value) const {
        const auto h = static_cast<std::uint64_t>(Hash()(value));
        if constexpr (requires { Hash::groupBits; }) {
            // Runs of consecutive hashes share a group of neighbouring slots, and the groups are spread like
            // single hashes below: members added in order fill memory in order.
            constexpr unsigned bits = Hash::groupBits;
            const unsigned groupShift = shift_ + bits;
            const std::uint64_t group =
                groupShift >= 64 ? 0 : ((h >> bits) * 0x9E3779B97F4A7C15ull) >> groupShift;
            return static_cast<std::size_t>(((group << bits) | (h & ((std::uint64_t(1) << bits) - 1))) &
                                            (capacity() - 1));
        } else {
            // Fibonacci hashing: the top bits of the product spread consecutive keys and aligned pointers.
            return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
        }
    }
    void place(const T& value) {
        const std::size_t mask = capacity() - 1;
        std::size_t i = home(value);
        while (!isFree(slots_[i]))
            i = (i + 1) & mask;
        slots_[i] = value;
    }
    void grow(std::size_t wanted) {
        // Most relationship sets hold one to three members: two or four slots, not eight.
        unsigned bits = 1;
        while (wanted * 4 > (std::size_t(1) << bits) * 3)
            ++bits;
        std::size_t old = capacity();
        Slots before = std::move(slots_);
        const std::size_t n = std::size_t(1) << bits;
        slots_.reset(detail::makeArray<T>(n));
        shift_ = static_cast<std::uint8_t>(64 - bits);
        for (std::size_t i = 0; i < old; ++i)
            if (!isFree(before[i]))
                place(before[i]);
    }

    struct FreeSlots {
        void operator()(T* slots) const noexcept { detail::deallocateObject(slots); }
    };
    using Slots = std::unique_ptr<T[], FreeSlots>;
    Slots slots_;
    std::uint32_t size_ = 0;
    std::uint8_t shift_ = 64;
};

} // namespace store
