// The objects a context keeps for one purpose (inserted, updated, ...): a list whose members know their
// place.
#pragma once

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

// Each object carries its place in each of its context's sets, so insert, erase and lookup touch only the
// object and one end of an array, however many objects the context holds. Iteration follows insertion order
// (an erase moves the last member into the hole); insert and erase invalidate iterators. Only objects of the
// owning context go in, and a set lets go of its members without touching them when it is destroyed.
class ObjectSet {
public:
    // `which` picks the object's place field: one per set of a context, below kObjectSets.
    explicit ObjectSet(int which) : which_(which) {}
    ObjectSet(const ObjectSet&) = delete;
    ObjectSet& operator=(const ObjectSet&) = delete;

    // True when the object was not a member yet.
    bool insert(Object* object);
    std::size_t erase(Object* object);
    std::size_t count(const Object* object) const { return object->setPlaces_[which_] ? 1 : 0; }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() {
        // The members of a large set have long left the cache: each is brought in a few members ahead.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i + 8 < items_.size())
                __builtin_prefetch(&items_[i + 8]->setPlaces_[which_], 1);
            items_[i]->setPlaces_[which_] = 0;
        }
        dropMembers();
    }
    // Empties a large set while its members are visited for another reason, without a pass of its own over
    // them: forget(member) lets go of one member, touching only that member, and clearForgotten() then
    // empties the set, visiting every member again only if some were not let go. In between, the set still
    // lists the members it let go, and no member may come or go.
    void forget(Object* object) {
        SARVIK_ASSERT(count(object), "only a member is let go");
        object->setPlaces_[which_] = 0;
        ++forgotten_;
    }
    void clearForgotten() {
        if (forgotten_ == items_.size())
            dropMembers();
        else
            clear();
    }
    std::vector<Object*>::const_iterator begin() const { return items_.begin(); }
    std::vector<Object*>::const_iterator end() const { return items_.end(); }

    // Whether a member is of the entity, or with subentities of an entity below it.
    bool holds(const Entity* entity, bool subentities) const;
    // Those members, in the set's order, found without touching the other members.
    std::vector<Object*> membersOf(const Entity* entity, bool subentities) const;

private:
    std::vector<Object*> items_;
    // The entity index of each of items_, side by side: a fetch that looks among many changed objects for
    // a few of its entity reads these rather than every object.
    std::vector<std::uint32_t> kinds_;
    std::vector<std::uint32_t> perEntity_; // members by entity index
    std::size_t forgotten_ = 0;            // members let go since the set was last emptied
    // Empties the lists, once no member's place points into them.
    void dropMembers() {
        items_.clear();
        kinds_.clear();
        perEntity_.clear();
        forgotten_ = 0;
    }
    int which_;
};

} // namespace store
