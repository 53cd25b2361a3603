// The objects a context holds, by identity: an open-addressed table of primary keys per root entity.
#pragma once

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/Forward.h"
#include "Platform/Store/ObjectID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

// Contexts create tens of thousands of faults per fetch: one flat table per inheritance tree keeps that to
// a probe in contiguous memory, with no allocation per object.
class IdentityMap {
public:
    // Null when the object is not registered.
    const ObjectPtr* find(const ObjectID& id) const;
    // Registers an object whose identity is not registered yet.
    void insert(const ObjectID& id, ObjectPtr object);
    // The object registered under id, else the one make() returns, registered in the slot the look-up
    // ended at: one probe where find and insert take two, which is why make must not change the map. A null
    // id is never registered: make()'s object is returned as it is.
    template <typename Make> ObjectPtr findOrInsert(const ObjectID& id, Make&& make) {
        Table* table = id ? tableFor(id, true) : nullptr;
        if (!table)
            return make();
        Slot& slot = probe(*table, id.primaryKey());
        if (!slot.object) {
            const Table* tablesBefore = tables_.data();
            const Slot* slotsBefore = table->slots.data();
            const std::size_t sizeBefore = table->size;
            ObjectPtr made = make();
            SARVIK_ASSERT(tables_.data() == tablesBefore && table->slots.data() == slotsBefore &&
                              table->size == sizeBefore,
                          "make() leaves the map as it is: the slot found before it is filled after it");
            if (!made)
                return made;
            slot.key = id.primaryKey();
            slot.object = std::move(made);
            ++table->size;
        }
        return slot.object;
    }
    bool erase(const ObjectID& id);
    // Room for `more` further objects of the entity's tree without growing.
    void reserve(const Entity* entity, std::size_t more);
    // Every registered object, moved out: the map is empty after it.
    std::vector<ObjectPtr> takeAll();
    std::size_t size() const;

    // Every registered object. f neither registers nor forgets objects: the walk goes over the slots.
    template <typename F> void forEach(F&& f) const {
        for (const auto& table : tables_) {
            const std::size_t sizeBefore = table.size;
            for (const auto& slot : table.slots)
                if (slot.object)
                    f(slot.object);
            SARVIK_ASSERT(table.size == sizeBefore, "f neither registers nor forgets objects");
        }
    }

private:
    struct Slot {
        std::int64_t key = 0;
        ObjectPtr object; // null: empty
    };
    struct Table {
        std::vector<Slot> slots; // a power of two long, or empty
        std::size_t size = 0;
        int shift = 64;
    };
    static constexpr unsigned groupBits = 3; // slots of one group of consecutive keys: 1 << groupBits
    static std::size_t home(const Table& table, std::int64_t key);
    static void grow(Table& table, std::size_t wanted);
    // The slot holding key, else the empty one where it would go, with room made for one more first.
    static Slot& probe(Table& table, std::int64_t key);
    Table* tableFor(const ObjectID& id, bool create);
    const Table* tableFor(const ObjectID& id) const;

    std::vector<Table> tables_; // by root entity index
};

} // namespace store
