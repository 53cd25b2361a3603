// The identity of a stored object: its entity and row in one store. Plain data that crosses threads.
#pragma once

#include "Platform/Store/FlatSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace store {

class Entity;

class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const Entity* entity, std::int64_t primaryKey, std::uint64_t storeId)
        : entity_(entity), primaryKey_(primaryKey), storeId_(storeId) {}

    bool isNull() const { return entity_ == nullptr; }
    explicit operator bool() const { return entity_ != nullptr; }
    const Entity* entity() const { return entity_; }
    std::int64_t primaryKey() const { return primaryKey_; }
    std::uint64_t storeId() const { return storeId_; }
    // "x-sarvik://<store>/<Entity>/p<key>", for logs and stable references inside one store.
    std::string uriRepresentation() const;

    // Rows are unique per root table, so the root entity plus the key identify an object. Inline, with the
    // root looked up only for two entities of one tree: relationship sets and the identity map compare
    // identities on every probe.
    friend bool operator==(const ObjectID& a, const ObjectID& b) {
        if (a.entity_ == b.entity_)
            return !a.entity_ || a.primaryKey_ == b.primaryKey_;
        return a.entity_ && b.entity_ && a.primaryKey_ == b.primaryKey_ && sameRoot(a.entity_, b.entity_);
    }
    friend bool operator!=(const ObjectID& a, const ObjectID& b) { return !(a == b); }
    friend bool operator<(const ObjectID& a, const ObjectID& b);
    std::size_t hash() const;

private:
    static bool sameRoot(const Entity* a, const Entity* b);
    const Entity* entity_ = nullptr;
    std::int64_t primaryKey_ = 0;
    std::uint64_t storeId_ = 0;
};

} // namespace store

template <> struct std::hash<store::ObjectID> {
    std::size_t operator()(const store::ObjectID& id) const noexcept { return id.hash(); }
};

namespace store {

// By primary key within its root entity, so that objects inserted one after the other, whose keys follow
// each other, land in neighbouring slots of a set (large relationships are filled that way on import).
struct ObjectIDRunHash {
    static constexpr unsigned groupBits = 3;
    std::size_t operator()(const ObjectID& id) const noexcept;
};

// Members of a to-many relationship, and its added and removed members.
using ObjectIDSet = FlatSet<ObjectID, ObjectIDRunHash>;

} // namespace store
