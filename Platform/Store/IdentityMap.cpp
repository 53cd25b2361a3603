#include "Platform/Store/IdentityMap.h"

#include "Platform/Store/Model.h"

#include <utility>

namespace store {

namespace {

// Tables stay at most 70 % full.
bool overfull(std::size_t size, std::size_t capacity) {
    return size * 10 > capacity * 7;
}

} // namespace

std::size_t IdentityMap::home(const Table& table, std::int64_t key) {
    // Runs of eight consecutive keys share a group of eight slots, and Fibonacci hashing spreads the groups
    // evenly over the table: objects inserted one after the other (consecutive keys) fill neighbouring slots
    // instead of missing the cache once each, while any other key pattern spreads as with plain hashing.
    const auto k = static_cast<std::uint64_t>(key);
    const auto group = ((k >> groupBits) * 0x9E3779B97F4A7C15ull) >> (table.shift + groupBits);
    return static_cast<std::size_t>((group << groupBits) | (k & ((1u << groupBits) - 1)));
}

void IdentityMap::grow(Table& table, std::size_t wanted) {
    std::size_t capacity = table.slots.empty() ? 16 : table.slots.size();
    int shift = table.slots.empty() ? 60 : table.shift;
    while (overfull(wanted, capacity)) {
        capacity *= 2;
        --shift;
    }
    if (capacity == table.slots.size())
        return;
    std::vector<Slot> old = std::move(table.slots);
    table.slots.assign(capacity, Slot());
    table.shift = shift;
    std::size_t mask = capacity - 1;
    for (auto& slot : old) {
        if (!slot.object)
            continue;
        std::size_t i = home(table, slot.key);
        while (table.slots[i].object)
            i = (i + 1) & mask;
        table.slots[i] = std::move(slot);
    }
}

IdentityMap::Table* IdentityMap::tableFor(const ObjectID& id, bool create) {
    auto index = static_cast<std::size_t>(id.entity()->root()->index());
    if (index >= tables_.size()) {
        if (!create)
            return nullptr;
        tables_.resize(index + 1);
    }
    return &tables_[index];
}

const IdentityMap::Table* IdentityMap::tableFor(const ObjectID& id) const {
    auto index = static_cast<std::size_t>(id.entity()->root()->index());
    return index < tables_.size() ? &tables_[index] : nullptr;
}

const ObjectPtr* IdentityMap::find(const ObjectID& id) const {
    if (!id)
        return nullptr;
    const Table* table = tableFor(id);
    if (!table || !table->size)
        return nullptr;
    std::size_t mask = table->slots.size() - 1;
    for (std::size_t i = home(*table, id.primaryKey());; i = (i + 1) & mask) {
        const Slot& slot = table->slots[i];
        if (!slot.object)
            return nullptr;
        if (slot.key == id.primaryKey())
            return &slot.object;
    }
}

IdentityMap::Slot& IdentityMap::probe(Table& table, std::int64_t key) {
    if (table.slots.empty() || overfull(table.size + 1, table.slots.size()))
        grow(table, table.size + 1);
    std::size_t mask = table.slots.size() - 1;
    std::size_t i = home(table, key);
    while (table.slots[i].object && table.slots[i].key != key)
        i = (i + 1) & mask;
    return table.slots[i];
}

void IdentityMap::insert(const ObjectID& id, ObjectPtr object) {
    if (!id || !object)
        return;
    Table& table = *tableFor(id, true);
    Slot& slot = probe(table, id.primaryKey());
    if (slot.object)
        return; // already registered: the first instance stays the one
    slot.key = id.primaryKey();
    slot.object = std::move(object);
    ++table.size;
}

bool IdentityMap::erase(const ObjectID& id) {
    if (!id)
        return false;
    Table* table = tableFor(id, false);
    if (!table || !table->size)
        return false;
    std::size_t mask = table->slots.size() - 1;
    std::size_t i = home(*table, id.primaryKey());
    while (true) {
        if (!table->slots[i].object)
            return false;
        if (table->slots[i].key == id.primaryKey())
            break;
        i = (i + 1) & mask;
    }
    // Released once the table is consistent again: a destructor may look at the context.
    ObjectPtr gone = std::move(table->slots[i].object);
    // Shift later members of the run back so that no probe stops early at the hole.
    for (std::size_t j = (i + 1) & mask; table->slots[j].object; j = (j + 1) & mask) {
        std::size_t k = home(*table, table->slots[j].key);
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays)
            continue;
        table->slots[i] = std::move(table->slots[j]);
        i = j;
    }
    table->slots[i].object = nullptr;
    --table->size;
    return true;
}

void IdentityMap::reserve(const Entity* entity, std::size_t more) {
    if (!entity)
        return;
    Table& table = *tableFor(ObjectID(entity, 1, 0), true);
    grow(table, table.size + more);
}

std::vector<ObjectPtr> IdentityMap::takeAll() {
    std::vector<Table> old = std::move(tables_);
    tables_.clear();
    std::size_t n = 0;
    for (const auto& table : old)
        n += table.size;
    std::vector<ObjectPtr> objects;
    objects.reserve(n);
    for (auto& table : old)
        for (auto& slot : table.slots)
            if (slot.object)
                objects.push_back(std::move(slot.object));
    return objects;
}

std::size_t IdentityMap::size() const {
    std::size_t n = 0;
    for (const auto& table : tables_)
        n += table.size;
    return n;
}

} // namespace store
