#include "Platform/Store/Context.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/ObjectArena.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>

namespace store {

Context::Context(std::shared_ptr<Coordinator> coordinator, Type type)
    : coordinator_(std::move(coordinator)), type_(type) {}

std::shared_ptr<Context> Context::create(std::shared_ptr<Coordinator> coordinator, Type type) {
    if (!coordinator) {
        fnd::log("A context needs a coordinator");
        return nullptr;
    }
    return std::shared_ptr<Context>(new Context(std::move(coordinator), type));
}

const Model& Context::model() const {
    return coordinator_->model();
}

const Entity* Context::entity(std::string_view name) const {
    return model().entityNamed(name);
}

Context::~Context() {
    forgetAll();
}

namespace {

// The places of the objects in about the order of their memory: by cache line, within 256 GB above the
// lowest (farther ones come last). Many objects go through a radix sort of three passes.
std::vector<std::uint64_t> inMemoryOrder(const std::vector<ObjectPtr>& objects) {
    const std::size_t n = objects.size();
    std::uintptr_t lowest = UINTPTR_MAX;
    for (const auto& object : objects)
        lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(object.get()));
    std::vector<std::uint64_t> order(n); // line above the lowest << 32 | place
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t line = (reinterpret_cast<std::uintptr_t>(objects[i].get()) - lowest) >> 6;
        order[i] = std::min<std::uint64_t>(line, 0xFFFFFFFF) << 32 | i;
    }
    if (n < 4096) {
        std::sort(order.begin(), order.end());
        return order;
    }
    constexpr unsigned kBits = 11;
    constexpr std::size_t kDigits = std::size_t(1) << kBits;
    std::vector<std::uint64_t> scratch(n);
    std::array<std::uint32_t, kDigits> starts;
    for (unsigned shift = 32; shift < 64; shift += kBits) {
        starts.fill(0);
        for (std::uint64_t item : order)
            ++starts[(item >> shift) & (kDigits - 1)];
        std::uint32_t sum = 0;
        for (auto& start : starts)
            sum += std::exchange(start, sum);
        for (std::uint64_t item : order)
            scratch[starts[(item >> shift) & (kDigits - 1)]++] = item;
        order.swap(scratch);
    }
    return order;
}

} // namespace

void Context::forgetAll() {
    std::vector<ObjectPtr> objects = registered_.takeAll();
    // In the order of their memory, which is about the order they were made in, as were their values: a
    // context of many objects then goes through its memory (and the heap through its texts) block by block
    // rather than at random places all over it.
    const std::vector<std::uint64_t> order = inMemoryOrder(objects);
    auto at = [&](std::size_t n) -> ObjectPtr& { return objects[static_cast<std::uint32_t>(order[n])]; };
    // The objects no one else holds go at once, the others once they let go of this context. Letting go of
    // hundreds of thousands of objects and their values is mostly waiting for memory, which several threads
    // do side by side: a large context's objects are handed out to helper threads a stretch at a time.
    // (Until an object's stretch comes, the list holds it: one object letting go of another never ends it.)
    constexpr std::size_t kStretch = 4096;
    auto forget = [&](std::size_t stretch) {
        // Neighbouring objects and their values share blocks: a stretch gives each block back what it let go
        // of in it at once, rather than with an atomic step for every object and value.
        fnd::ValueReleaseRun values;
        detail::DropRun drops;
        const std::size_t end = std::min(order.size(), (stretch + 1) * kStretch);
        for (std::size_t n = stretch * kStretch; n < end; ++n) {
            ObjectPtr& object = at(n);
            object->context_ = nullptr;
            if (object.use_count() == 1)
                object.reset();
        }
    };
    const std::size_t stretches = (order.size() + kStretch - 1) / kStretch;
    // At most three helpers, and no more than the processors beside this thread's (none: it does it all).
    const std::size_t helpers = std::min<std::size_t>(3, fnd::availableProcessors() - 1);
    if (stretches > 1)
        fnd::DispatchQueue::global().apply(stretches, forget, helpers);
    else if (stretches == 1)
        forget(0);
}

ObjectPtr Context::makeFault(const Entity* entity, const ObjectID& id) {
    detail::ArenaScope scope(arena_);
    auto object = entity->makeInstance();
    object->entity_ = entity;
    object->id_ = id;
    object->context_ = this;
    object->state_ = Object::Fault;
    object->makeToOne();
    return object;
}

ObjectPtr Context::registerObject(const Entity* entity, const ObjectID& id) {
    checkThread();
    auto object = makeFault(entity, id);
    registered_.insert(id, object);
    return object;
}

ObjectPtr Context::insertObject(std::string_view entityName) {
    checkThread();
    // Imports insert objects of a few entities over and over: the entity last inserted under a name of the
    // same length is compared first.
    const Entity*& recent = recentEntities_[entityName.size() % recentEntities_.size()];
    const Entity* e = recent && recent->name() == entityName ? recent : entity(entityName);
    if (e)
        recent = e;
    if (!e || e->isAbstract()) {
        fnd::log("Cannot insert an object of the {} entity {}", e ? "abstract" : "unknown", entityName);
        return nullptr;
    }
    ObjectID id(e, coordinator_->newPrimaryKey(e), coordinator_->storeId());
    auto object = registerObject(e, id);
    object->state_ = Object::Inserted | Object::Born;
    {
        detail::ArenaScope scope(arena_);
        object->makeValues();
    }
    // The values start null: only the attributes with a default take theirs.
    const auto& attributes = e->attributes();
    for (std::size_t i = 0; i < attributes.size(); ++i)
        if (!attributes[i].defaultValue.isNull())
            object->values_[i] = attributes[i].defaultValue;
    inserted_.insert(object.get());
    ++membersAdded_;
    pendingInserted_.insert(object.get());
    scheduleProcessing();
    object->awakeFromInsert();
    return object;
}

ObjectPtr Context::registeredObject(const ObjectID& id) const {
    const ObjectPtr* found = registered_.find(id);
    return found ? *found : nullptr;
}

ObjectPtr Context::objectWithID(const ObjectID& id) {
    checkThread();
    if (!id)
        return nullptr;
    if (auto o = registeredObject(id))
        return o;
    return registerObject(id.entity(), id);
}

ObjectPtr Context::existingObjectWithID(const ObjectID& id, std::string* error) {
    checkThread();
    if (!id)
        return nullptr;
    if (auto o = registeredObject(id)) {
        o->fire();
        return o->isDeleted() ? nullptr : o;
    }
    auto row = coordinator_->row(id, error);
    if (!row)
        return nullptr;
    return materialize(*row);
}

void Context::fireFault(Object& object) {
    checkThread();
    if (!(object.state_ & Object::Fault))
        return;
    object.state_ &= ~Object::Fault;
    auto row = coordinator_->row(object.id_, nullptr);
    {
        detail::ArenaScope scope(arena_);
        if (!row) {
            // Gone from the store: keep an empty object rather than a dangling one.
            object.makeValues();
            return;
        }
        object.takeValues(row->values);
        object.takeToOne(row->toOne);
    }
    object.awakeFromFetch();
}

void Context::fireFault(Object& object, detail::Row* row) {
    object.state_ &= ~Object::Fault;
    {
        detail::ArenaScope scope(arena_);
        if (!row) {
            object.makeValues();
            return;
        }
        object.takeValues(std::move(row->values));
        object.takeToOne(row->toOne);
    }
    object.awakeFromFetch();
}

namespace {

// How many objects one call of the coordinator reads for: the rows in hand at once.
constexpr std::size_t kReadTogether = 4096;

} // namespace

void Context::fireFaults(std::span<Object* const> objects) {
    checkThread();
    std::vector<Object*> faults;
    for (Object* object : objects)
        if (object && object->context_ == this && (object->state_ & Object::Fault))
            faults.push_back(object);
    std::vector<ObjectID> ids;
    std::vector<detail::Row> rows;
    for (std::size_t first = 0; first < faults.size(); first += kReadTogether) {
        const std::span<Object* const> some(faults.data() + first,
                                            std::min(kReadTogether, faults.size() - first));
        ids.clear();
        for (const Object* object : some)
            ids.push_back(object->id_);
        std::string error;
        const bool read = coordinator_->rows(ids, rows, &error);
        if (!read)
            fnd::log("Unable to read {} objects together: {}", ids.size(), error);
        for (std::size_t i = 0; i < some.size(); ++i) {
            // An object's awakeFromFetch may have read one of the next already.
            if (!(some[i]->state_ & Object::Fault))
                continue;
            if (read)
                fireFault(*some[i], rows[i].entity ? &rows[i] : nullptr);
            else
                fireFault(*some[i]);
        }
    }
}

void Context::loadToMany(std::span<Object* const> objects, std::string_view relationship) {
    checkThread();
    // By relationship: the objects may be of several entities.
    std::vector<std::pair<const Relationship*, std::vector<Object*>>> pending;
    for (Object* object : objects) {
        if (!object || object->context_ != this)
            continue;
        const Relationship* r = object->entity_->relationship(relationship);
        if (!r || !r->toMany || object->toManyAt(r->index).loaded)
            continue;
        if (object->state_ & Object::Inserted) {
            loadToMany(*object, r->index);
            continue;
        }
        auto group =
            std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == r; });
        if (group == pending.end())
            group = pending.insert(pending.end(), {r, {}});
        group->second.push_back(object);
    }
    std::vector<ObjectID> ids;
    std::vector<std::pair<std::size_t, ObjectID>> members;
    std::vector<ObjectID> some;
    for (const auto& [r, sources] : pending) {
        for (std::size_t first = 0; first < sources.size(); first += kReadTogether) {
            const std::size_t count = std::min(kReadTogether, sources.size() - first);
            ids.clear();
            for (std::size_t i = 0; i < count; ++i)
                ids.push_back(sources[first + i]->id_);
            members.clear();
            std::string error;
            if (!coordinator_->relatedIDs(ids, *r, members, &error)) {
                // Each on its own, as the relationship's first use reads it.
                for (std::size_t i = 0; i < count; ++i)
                    loadToMany(*sources[first + i], r->index);
                continue;
            }
            auto member = members.begin();
            for (std::size_t i = 0; i < count; ++i) {
                some.clear();
                for (; member != members.end() && member->first == i; ++member)
                    some.push_back(member->second);
                auto& t = sources[first + i]->toManyAt(r->index);
                if (t.loaded)
                    continue;
                t.loaded = true;
                t.stored.clear();
                t.stored.insert(some.begin(), some.end());
            }
        }
    }
}

ObjectPtr Context::materialize(const detail::Row& row) {
    return materialize(row, nullptr);
}

ObjectPtr Context::materialize(detail::Row&& row) {
    return materialize(row, &row.values);
}

ObjectPtr Context::materialize(const detail::Row& row, std::vector<fnd::Value>* takenValues) {
    ObjectID id(row.entity, row.primaryKey, coordinator_->storeId());
    ObjectPtr object;
    if (const ObjectPtr* found = registered_.find(id)) {
        object = *found;
        if (!(object->state_ & Object::Fault))
            return object;
    } else {
        object = registerObject(row.entity, id);
    }
    object->state_ &= ~Object::Fault;
    {
        detail::ArenaScope scope(arena_);
        if (takenValues)
            object->takeValues(std::move(*takenValues));
        else
            object->takeValues(row.values);
        object->takeToOne(row.toOne);
    }
    object->awakeFromFetch();
    return object;
}

void Context::noteChange(Object& object) {
    checkThread();
    if (object.state_ & Object::Deleted)
        return;
    if (object.state_ & Object::Inserted) {
        // An insertion already reported to change observers reports its later changes as updates, so that
        // fetched results look at it again; an unsaved object is not an updated one for the save.
        if (!pendingInserted_.count(&object)) {
            pendingUpdated_.insert(&object);
            scheduleProcessing();
        }
        return;
    }
    if (!(object.state_ & Object::Updated)) {
        object.state_ |= Object::Updated;
        updated_.insert(&object);
        ++membersAdded_;
    }
    pendingUpdated_.insert(&object);
    scheduleProcessing();
}

void Context::scheduleProcessing() {
    // The main context reports its unsaved changes once per turn of the main run loop.
    if (type_ != Type::Main || processScheduled_)
        return;
    processScheduled_ = true;
    fnd::RunLoop::main().post(weak_from_this(), [this] {
        if (processScheduled_)
            processPendingChanges();
    });
}

void Context::objectDidChangeQuietly(Object& object) {
    checkThread();
    if (!(object.state_ & (Object::Inserted | Object::Deleted)))
        quiet_.insert(&object);
}

void Context::loadToMany(Object& object, int relationship) {
    checkThread();
    auto& t = object.toManyAt(relationship);
    if (t.loaded)
        return;
    t.loaded = true;
    if (object.state_ & Object::Inserted)
        return;
    std::vector<ObjectID> ids;
    std::string error;
    if (!coordinator_->relatedIDs(object.id_, object.entity_->relationships()[relationship], ids, &error))
        fnd::log("Unable to read {}.{}: {}", object.entity_->name(),
                 object.entity_->relationships()[relationship].name, error);
    t.stored.clear();
    t.stored.insert(ids.begin(), ids.end());
}

// ---- Deletion

void Context::deleteObject(const ObjectPtr& object) {
    checkThread();
    if (!object || object->context_ != this || object->isDeleted())
        return;
    std::unordered_set<const Object*> visiting;
    deleteInternal(object, visiting);
}

void Context::deleteInternal(const ObjectPtr& object, std::unordered_set<const Object*>& visiting) {
    if (!visiting.insert(object.get()).second || object->isDeleted())
        return;
    object->fire();
    object->prepareForDeletion();
    const Entity& e = object->entity();
    std::vector<ObjectPtr> cascade;
    for (const auto& r : e.relationships()) {
        std::vector<ObjectID> targets;
        if (r.toMany) {
            auto members = object->currentMembers(r.index);
            targets.assign(members.begin(), members.end());
        } else if (object->toOne_[r.index]) {
            targets.push_back(object->toOne_[r.index]);
        }
        for (const auto& id : targets) {
            auto target = objectWithID(id);
            if (!target)
                continue;
            if (r.deleteRule == DeleteRule::Cascade) {
                cascade.push_back(target);
            } else if (r.deleteRule != DeleteRule::NoAction && r.inverse) {
                target->fire();
                const Relationship* inv = target->entity().relationship(r.inverse->name);
                if (!inv)
                    continue;
                if (inv->toMany)
                    target->removeInternal(*inv, object->id_, false);
                else if (target->toOne_[inv->index] == object->id_)
                    target->setToOneInternal(*inv, ObjectID(), false);
            }
        }
    }
    bool wasInserted = object->state_ & Object::Inserted;
    // Observers that heard of the insertion hear of the deletion too.
    bool insertionReported = wasInserted && !pendingInserted_.count(object.get());
    object->state_ |= Object::Deleted;
    updated_.erase(object.get());
    quiet_.erase(object.get());
    pendingUpdated_.erase(object.get());
    if (wasInserted) {
        // Never stored: it simply goes away.
        inserted_.erase(object.get());
        pendingInserted_.erase(object.get());
        object->state_ &= ~Object::Inserted;
        object->state_ |= Object::Gone;
        if (saving_)
            savingKeep_.push_back(object);
        registered_.erase(object->id_);
        object->context_ = nullptr;
        if (insertionReported) {
            pendingDeletedKeep_.push_back(object);
            scheduleProcessing();
        }
    } else {
        deleted_.insert(object.get());
        ++membersAdded_;
        pendingDeleted_.insert(object.get());
        pendingDeletedKeep_.push_back(object);
        scheduleProcessing();
    }
    for (const auto& target : cascade)
        deleteInternal(target, visiting);
}

// ---- Changes

bool Context::hasChanges() const {
    checkThread();
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

namespace {

std::vector<ObjectPtr> sorted(const ObjectSet& set) {
    std::vector<ObjectPtr> out;
    out.reserve(set.size());
    for (auto* o : set)
        out.push_back(o->shared_from_this());
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a->objectID() < b->objectID(); });
    return out;
}

} // namespace

std::vector<ObjectPtr> Context::insertedObjects() const {
    return sorted(inserted_);
}
std::vector<ObjectPtr> Context::updatedObjects() const {
    return sorted(updated_);
}
std::vector<ObjectPtr> Context::deletedObjects() const {
    return sorted(deleted_);
}

std::uint64_t Context::addDidSaveObserver(SaveObserver observer) {
    auto token = nextToken_++;
    saveObservers_.emplace_back(token, std::move(observer));
    return token;
}

void Context::removeDidSaveObserver(std::uint64_t token) {
    std::erase_if(saveObservers_, [&](const auto& e) { return e.first == token; });
}

std::uint64_t Context::addObjectsDidChangeObserver(ChangeObserver observer) {
    auto token = nextToken_++;
    changeObservers_.emplace_back(token, std::move(observer));
    return token;
}

void Context::removeObjectsDidChangeObserver(std::uint64_t token) {
    std::erase_if(changeObservers_, [&](const auto& e) { return e.first == token; });
}

void Context::postChanges(ObjectChanges changes) {
    if (changes.empty())
        return;
    auto observers = changeObservers_;
    for (auto& [token, observer] : observers) {
        bool still = std::any_of(changeObservers_.begin(), changeObservers_.end(),
                                 [&, token = token](const auto& e) { return e.first == token; });
        if (still)
            observer(changes);
    }
}

void Context::processPendingChanges() {
    checkThread();
    processScheduled_ = false;
    if (changeObservers_.empty()) {
        pendingInserted_.clear();
        pendingUpdated_.clear();
        pendingDeleted_.clear();
        pendingDeletedKeep_.clear();
        return;
    }
    ObjectChanges changes;
    changes.inserted = sorted(pendingInserted_);
    for (auto* o : pendingUpdated_)
        if (!pendingInserted_.count(o))
            changes.updated.push_back(o->shared_from_this());
    std::sort(changes.updated.begin(), changes.updated.end(),
              [](const auto& a, const auto& b) { return a->objectID() < b->objectID(); });
    changes.deleted = std::move(pendingDeletedKeep_);
    pendingInserted_.clear();
    pendingUpdated_.clear();
    pendingDeleted_.clear();
    pendingDeletedKeep_.clear();
    postChanges(std::move(changes));
}

// ---- Save

namespace detail {

// Which of the context's sets of changes an object of a save came from.
enum class SaveKind : std::uint8_t { Insert, Update, Delete };

// An object in save order: by table (root entity), then primary key, as ObjectIDs order. Sixteen bytes, as a
// large save keeps one for each of its objects while its batch grows: the table and key in one sort key, the
// set the object came from in the pointer's low bits.
struct SaveOrder {
    static constexpr int kKeyBits = 48;

    SaveOrder() = default;
    SaveOrder(int root, SaveKind kind, std::int64_t key, Object* object)
        : sortKey_(std::uint64_t(root) << kKeyBits | (std::uint64_t(key) & kKeyMask)),
          tagged_(reinterpret_cast<std::uintptr_t>(object) | std::uintptr_t(kind)) {
        SARVIK_ASSERT(root >= 0 && root < 1 << (64 - kKeyBits) && key >= 0 && key >> kKeyBits == 0,
                      "tables and keys fit the sort key: the store hands out keys counting up from 1");
    }
    int root() const { return int(sortKey_ >> kKeyBits); }
    SaveKind kind() const { return SaveKind(tagged_ & kTagMask); }
    Object* object() const { return reinterpret_cast<Object*>(tagged_ & ~kTagMask); }
    bool operator<(const SaveOrder& o) const { return sortKey_ < o.sortKey_; }

private:
    static constexpr std::uint64_t kKeyMask = (std::uint64_t(1) << kKeyBits) - 1;
    static constexpr std::uintptr_t kTagMask = 3;
    static_assert(alignof(Object) > kTagMask, "an object's address leaves room for the tag");
    std::uint64_t sortKey_ = 0;
    std::uintptr_t tagged_ = 0;
};
static_assert(sizeof(SaveOrder) == 16);

} // namespace detail

namespace {

using detail::SaveKind;
using detail::SaveOrder;

// Sorts into save order. A context lists its changes in the order they were made and keys grow with each
// insert, so a table's objects are usually in order already: spreading them by table is then all it takes.
void sortSaveOrder(std::vector<SaveOrder>& v) {
    if (std::is_sorted(v.begin(), v.end()))
        return;
    int roots = 0;
    for (const auto& s : v)
        roots = std::max(roots, s.root() + 1);
    std::vector<std::size_t> start(static_cast<std::size_t>(roots) + 1, 0);
    for (const auto& s : v)
        ++start[static_cast<std::size_t>(s.root()) + 1];
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<SaveOrder> out(v.size());
    auto next = start;
    for (const auto& s : v)
        out[next[static_cast<std::size_t>(s.root())]++] = s;
    for (std::size_t r = 0; r + 1 < start.size(); ++r) {
        auto first = out.begin() + static_cast<std::ptrdiff_t>(start[r]);
        auto last = out.begin() + static_cast<std::ptrdiff_t>(start[r + 1]);
        if (!std::is_sorted(first, last))
            std::sort(first, last);
    }
    v.swap(out);
}

// Brings the first lines of a block (an object, its relationship sets) into the cache.
void prefetchLines(const void* block, int lines = 2) {
    for (int line = 0; line < lines; ++line)
        __builtin_prefetch(static_cast<const char*>(block) + 64 * line);
}

// How many objects ahead a pass over the objects of a large save brings the next ones in: a pass does
// little with each, and a nearer object has not arrived by the time the pass reaches it.
constexpr std::size_t kObjectsAhead = 8;

// The members of the sets, each with the kind of its set, in save order.
std::vector<SaveOrder> inSaveOrder(std::initializer_list<std::pair<const ObjectSet*, SaveKind>> sets) {
    std::size_t size = 0;
    for (const auto& [set, kind] : sets)
        size += set->size();
    std::vector<SaveOrder> out;
    out.reserve(size);
    for (const auto& [set, kind] : sets)
        for (auto it = set->begin(); it != set->end(); ++it) {
            if (set->end() - it > std::ptrdiff_t(kObjectsAhead))
                prefetchLines(*(it + kObjectsAhead));
            const Object* o = *it;
            out.emplace_back(o->entity().root()->index(), kind, o->objectID().primaryKey(), *it);
        }
    sortSaveOrder(out);
    return out;
}

} // namespace

std::vector<SaveOrder> Context::changesInSaveOrder() const {
    return inSaveOrder(
        {{&inserted_, SaveKind::Insert}, {&updated_, SaveKind::Update}, {&deleted_, SaveKind::Delete}});
}

// The changes of a save, each list in save order.
struct Context::SaveLists {
    // Until the batch takes them: the batch's inserts list the inserted objects from then on, and come
    // back here to be settled once the rows are written.
    std::vector<Object*> inserted;
    std::vector<detail::RowWrite> insertedRows;
    std::vector<Object*> updated;
    std::vector<ObjectPtr> deleted;
    // The inserted objects' rows and join writes are in the batch already, taken as their hooks ran: they
    // were not listed here.
    bool insertsBatched = false;
};

// What a hook that changes, inserts or deletes an object leaves behind: a new member of a set of changes, a
// smaller set, or a change waiting to be reported to the change observers, who may change more when it is
// (the save reports what came before the hooks first). A change of no report, a primitive setter's, writes
// only values, which the rows read when they are written.
struct Context::HookWatch {
    std::uint64_t added;
    std::size_t members;
    bool reported;
};

Context::HookWatch Context::watchHooks() const {
    return {membersAdded_, inserted_.size() + updated_.size() + deleted_.size(),
            pendingInserted_.empty() && pendingUpdated_.empty() && pendingDeleted_.empty() &&
                pendingDeletedKeep_.empty()};
}

bool Context::hooksChangedNothing(const HookWatch& before) const {
    const HookWatch now = watchHooks();
    return before.reported && now.reported && now.added == before.added && now.members == before.members;
}

void Context::addJoinWrites(const Object& o, detail::SaveBatch& batch) {
    if (!o.toMany_)
        return;
    for (const auto& r : o.entity_->relationships()) {
        if (!r.toMany || r.transient || (r.inverse && !r.inverse->toMany))
            continue;
        const auto& t = o.toMany_[r.toManySlot];
        if (!t.added.empty() || !t.removed.empty())
            batch.joins.push_back({&r, &o.id_, &t.added, &t.removed});
    }
}

void Context::runFirstHooks(const std::vector<SaveOrder>& order, detail::SaveBatch& batch) {
    // The objects of a large save have long left the cache: each is brought in a few hooks ahead. An
    // inserted object's row and join writes are taken while it is in the cache after its hook; they stand
    // when no later hook changes it (see hooksChangedNothing), which the caller checks.
    batch.inserts.reserve(inserted_.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (n + kObjectsAhead < order.size())
            prefetchLines(order[n + kObjectsAhead].object());
        Object& o = *order[n].object();
        o.willSave();
        if (order[n].kind() == SaveKind::Insert) {
            batch.inserts.push_back({&o});
            addJoinWrites(o, batch);
        }
    }
}

void Context::listByKind(const std::vector<SaveOrder>& order, SaveLists& lists) {
    lists.updated.reserve(updated_.size());
    for (const auto& s : order) {
        SARVIK_ASSERT(s.object()->context_ == this && !(s.object()->state_ & Object::Gone) &&
                          bool(s.object()->state_ & Object::Inserted) == (s.kind() == SaveKind::Insert),
                      "the sets of changes are as they were when the hooks began");
        switch (s.kind()) {
        case SaveKind::Insert:
            break; // in the batch already
        case SaveKind::Update:
            lists.updated.push_back(s.object());
            break;
        case SaveKind::Delete:
            lists.deleted.push_back(s.object()->shared_from_this());
            break;
        }
    }
}

void Context::listByState(const std::vector<SaveOrder>& order, SaveLists& lists) {
    lists.inserted.reserve(inserted_.size());
    lists.updated.reserve(updated_.size());
    for (const auto& s : order) {
        Object* o = s.object();
        if (o->context_ != this || (o->state_ & Object::Gone))
            continue;
        if (o->state_ & Object::Inserted)
            lists.inserted.push_back(o);
        else if (o->state_ & Object::Deleted)
            lists.deleted.push_back(o->shared_from_this());
        else if (o->state_ & Object::Updated)
            lists.updated.push_back(o);
    }
}

void Context::runFurtherHooks(const std::vector<SaveOrder>& first, SaveLists& lists) {
    // Further rounds tell the hooked objects by their Hooked mark.
    std::vector<Object*> hooked;
    hooked.reserve(first.size());
    for (auto& t : first) {
        t.object()->state_ |= Object::Hooked;
        hooked.push_back(t.object());
    }
    for (int round = 1; round < 100; ++round) {
        std::vector<SaveOrder> todo = changesInSaveOrder();
        std::erase_if(todo, [](const SaveOrder& t) { return t.object()->state_ & Object::Hooked; });
        if (todo.empty())
            break;
        for (auto& t : todo) {
            t.object()->state_ |= Object::Hooked;
            hooked.push_back(t.object());
        }
        for (auto& t : todo)
            t.object()->willSave();
    }
    for (auto* o : hooked)
        o->state_ &= ~Object::Hooked;
    for (const auto& s : inSaveOrder({{&inserted_, SaveKind::Insert}}))
        lists.inserted.push_back(s.object());
    for (const auto& s : inSaveOrder({{&updated_, SaveKind::Update}}))
        lists.updated.push_back(s.object());
    for (const auto& s : inSaveOrder({{&deleted_, SaveKind::Delete}}))
        lists.deleted.push_back(s.object()->shared_from_this());
}

void Context::runSaveHooks(SaveLists& lists, detail::SaveBatch& batch) {
    // Hooks may dirty further objects; each object's hook runs once, round after round in identifier order.
    // Each pass over the objects costs a cache miss per object in a large save, so the usual single round
    // touches them only to sort them and to hook them. An inserted object a hook deletes stays alive in
    // savingKeep_ until the save ends.
    const std::vector<SaveOrder> first = changesInSaveOrder();
    const HookWatch watch = watchHooks();
    runFirstHooks(first, batch);
    if (hooksChangedNothing(watch)) {
        listByKind(first, lists);
        lists.insertsBatched = true;
        return;
    }
    batch.inserts.clear();
    batch.joins.clear();
    if (membersAdded_ == watch.added)
        listByState(first, lists); // no hook added a member: the changes are the hooked objects still pending
    else
        runFurtherHooks(first, lists);
}

void Context::addUpdates(const SaveLists& lists, detail::SaveBatch& batch, SaveNotification& note) {
    for (Object* o : lists.updated) {
        if (o->state_ & Object::Fault)
            continue;
        detail::RowUpdate w;
        w.object = o;
        const std::size_t na = o->entity_->attributes().size(), nr = o->entity_->relationships().size();
        w.attributeMask.assign(na, false);
        w.relationshipMask.assign(nr, false);
        for (std::size_t i = 0; i < na; ++i)
            w.attributeMask[i] = (o->mark(i) & Object::Dirty) && !o->entity_->attributes()[i].transient;
        for (std::size_t i = 0; i < nr; ++i)
            w.relationshipMask[i] =
                (o->mark(na + i) & Object::Dirty) && !o->entity_->relationships()[i].toMany;
        batch.updates.push_back(std::move(w));
        addJoinWrites(*o, batch);
        if (o->state_ & Object::Updated)
            note.updated.push_back(o->id_);
    }
}

void Context::settleSaved(const SaveLists& lists, SaveNotification& note) {
    auto settle = [](Object& o) {
        o.clearMarks();
        for (int i = 0; o.toMany_ && i < o.entity_->toManyCount(); ++i) {
            auto& t = o.toMany_[i];
            if (t.loaded) {
                if (t.stored.empty() && t.removed.empty()) {
                    t.stored.swap(t.added);
                } else {
                    for (const auto& id : t.added)
                        t.stored.insert(id);
                    for (const auto& id : t.removed)
                        t.stored.erase(id);
                }
            }
            t.added.clear();
            t.removed.clear();
        }
        o.state_ &= ~(Object::Inserted | Object::Updated);
    };
    // A large save's objects have long left the cache: each object and its relationship sets are brought in a
    // few objects ahead, since settling touches each of them only briefly. Settling reads and writes across
    // the whole object, three lines of it.
    // The inserted objects' identifiers are listed on the way, and each object leaves its set of changes
    // (inserted or updated) while it is at hand.
    auto settleAll = [&](const auto& objects, auto objectAt, std::vector<ObjectID>* ids, ObjectSet& set) {
        for (std::size_t n = 0; n < objects.size(); ++n) {
            if (n + kObjectsAhead < objects.size())
                prefetchLines(objectAt(objects[n + kObjectsAhead]), 3);
            if (n + kObjectsAhead / 2 < objects.size() && objectAt(objects[n + kObjectsAhead / 2])->toMany_)
                prefetchLines(objectAt(objects[n + kObjectsAhead / 2])->toMany_);
            Object& o = *objectAt(objects[n]);
            if (ids)
                ids->push_back(o.id_);
            if (set.count(&o))
                set.forget(&o);
            settle(o);
        }
        set.clearForgotten();
    };
    note.inserted.reserve(lists.insertedRows.size());
    // The batch holds the context's own objects read-only, for the coordinator.
    settleAll(
        lists.insertedRows, [](const detail::RowWrite& w) { return const_cast<Object*>(w.object); },
        &note.inserted, inserted_);
    settleAll(
        lists.updated, [](Object* o) { return o; }, nullptr, updated_);
    for (auto& o : lists.deleted) {
        registered_.erase(o->id_);
        o->state_ |= Object::Gone;
        o->context_ = nullptr;
    }
    deleted_.clear();
    quiet_.clear();
}

void Context::announceSave(const SaveNotification& note) {
    auto observers = saveObservers_;
    for (auto& [token, observer] : observers)
        observer(note);
    // Identifier texts for the notification centre only when someone listens.
    fnd::NotificationCenter::defaultCenter().postLazily(kContextDidSaveNotification, this, [&note] {
        auto uris = [](const std::vector<ObjectID>& ids) {
            fnd::Array out;
            out.reserve(ids.size());
            for (const auto& id : ids)
                out.emplace_back(id.uriRepresentation());
            return fnd::Value(std::move(out));
        };
        return fnd::Value::dictionary({{"inserted", uris(note.inserted)},
                                       {"updated", uris(note.updated)},
                                       {"deleted", uris(note.deleted)}});
    });
}

bool Context::save(std::string* error) {
    checkThread();
    if (saving_) {
        if (error)
            *error = "a save is already running in this context";
        return false;
    }
    if (!hasChanges() && quiet_.empty())
        return true;
    processPendingChanges();
    saving_ = true;
    // The context holds its inserted and updated objects until the save ends; deleted ones it lets go.
    SaveLists lists;
    // Rows are written straight from the objects' own values, which outlive the store's save.
    detail::SaveBatch batch;
    runSaveHooks(lists, batch);
    processPendingChanges();
    SARVIK_ASSERT(!lists.insertsBatched || batch.inserts.size() == inserted_.size(),
                  "the hooks batched every inserted object");
    if (!lists.insertsBatched) {
        batch.inserts.reserve(lists.inserted.size());
        for (Object* o : lists.inserted) {
            batch.inserts.push_back({o});
            addJoinWrites(*o, batch);
        }
        lists.inserted = {};
    }
    for (auto* o : quiet_)
        if (!updated_.count(o) && !inserted_.count(o) && !deleted_.count(o))
            lists.updated.push_back(o);
    SaveNotification note;
    note.coordinator = coordinator_;
    note.context = weak_from_this();
    addUpdates(lists, batch, note);
    note.deleted.reserve(lists.deleted.size());
    for (auto& o : lists.deleted)
        note.deleted.push_back(o->id_);
    batch.deletes = note.deleted;
    std::string message;
    if (!coordinator_->save(batch, &message)) {
        saving_ = false;
        savingKeep_.clear();
        if (error)
            *error = message;
        return false;
    }
    // The notification's identifiers are listed once the rows are written, in the memory the batch leaves:
    // beside the rows of a large import they would raise its peak by a few megabytes. Its inserts stay: they
    // list the inserted objects to settle.
    lists.insertedRows = std::move(batch.inserts);
    batch = {};
    settleSaved(lists, note);
    saving_ = false;
    savingKeep_.clear();
    announceSave(note);
    processPendingChanges();
    return true;
}

void Context::reset() {
    checkThread();
    // The sets let go of their members first: they write into them.
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    quiet_.clear();
    pendingInserted_.clear();
    pendingUpdated_.clear();
    pendingDeleted_.clear();
    pendingDeletedKeep_.clear();
    forgetAll();
}

// ---- Merge

void Context::refresh(Object& object, bool keepLocal, const detail::Row* given) {
    checkThread();
    detail::RowPtr holder;
    const detail::Row* row = given;
    if (!row) {
        holder = coordinator_->row(object.id_, nullptr);
        row = holder.get();
    }
    if (!row)
        return;
    if (object.state_ & Object::Fault)
        return; // reads the new row when it fires
    std::vector<std::pair<std::string, KeyChange>> changedKeys;
    const Entity& e = *object.entity_;
    size_t na = e.attributes().size();
    for (size_t i = 0; i < na; ++i) {
        if (keepLocal && (object.mark(i) & Object::Dirty))
            continue;
        if (e.attributes()[i].transient)
            continue;
        if (!(object.values_[i] == row->values[i])) {
            object.values_[i] = row->values[i];
            changedKeys.emplace_back(e.attributes()[i].name, KeyChange::Setting);
        }
    }
    for (const auto& r : e.relationships()) {
        size_t slot = na + r.index;
        if (!r.toMany) {
            if (keepLocal && (object.mark(slot) & Object::Dirty))
                continue;
            if (!(object.toOne_[r.index] == row->toOne[r.index]) ||
                object.toOne_[r.index].isNull() != row->toOne[r.index].isNull()) {
                object.toOne_[r.index] = row->toOne[r.index];
                changedKeys.emplace_back(r.name, KeyChange::Setting);
            }
            continue;
        }
        auto* made = object.toManyIfKnown(r.index);
        if (!made || !made->loaded)
            continue;
        auto& t = *made;
        auto before = object.currentMembers(r.index);
        std::vector<ObjectID> ids;
        coordinator_->relatedIDs(object.id_, r, ids, nullptr);
        t.stored = ObjectIDSet(ids.begin(), ids.end());
        if (!keepLocal) {
            t.added.clear();
            t.removed.clear();
        }
        if (object.currentMembers(r.index) != before)
            changedKeys.emplace_back(r.name, KeyChange::Replacement);
    }
    if (!keepLocal) {
        object.clearMarks();
        if (object.state_ & Object::Updated) {
            object.state_ &= ~Object::Updated;
            updated_.erase(&object);
        }
        quiet_.erase(&object);
    }
    for (const auto& [key, change] : changedKeys)
        object.notify(key, change);
}

void Context::refreshObject(const ObjectPtr& object, bool mergeChanges) {
    if (!object || object->context_ != this || object->isInserted())
        return;
    refresh(*object, mergeChanges, nullptr);
}

void Context::mergeChanges(const fnd::Notification& notification) {
    if (notification.sender == this)
        return;
    SaveNotification note;
    note.coordinator = coordinator_;
    auto ids = [&](const char* key, std::vector<ObjectID>& out) {
        for (const auto& uri : notification.userInfo[key].asArray())
            if (auto id = coordinator_->objectIDForURIRepresentation(uri.asText()))
                out.push_back(id);
    };
    ids("inserted", note.inserted);
    ids("updated", note.updated);
    ids("deleted", note.deleted);
    mergeChanges(note);
}

void Context::mergeChanges(const SaveNotification& notification) {
    checkThread();
    if (notification.coordinator != coordinator_)
        return;
    if (notification.context.lock().get() == this)
        return;
    ObjectChanges changes;
    if (!notification.deleted.empty()) {
        std::unordered_set<ObjectID> gone(notification.deleted.begin(), notification.deleted.end());
        for (const auto& id : notification.deleted) {
            const ObjectPtr* found = registered_.find(id);
            if (!found)
                continue;
            auto object = *found;
            object->state_ |= Object::Deleted | Object::Gone;
            inserted_.erase(object.get());
            updated_.erase(object.get());
            deleted_.erase(object.get());
            quiet_.erase(object.get());
            pendingUpdated_.erase(object.get());
            registered_.erase(id);
            object->context_ = nullptr;
            changes.deleted.push_back(object);
        }
        // What still points at a deleted object lets go of it. Observers may fault in further objects.
        std::vector<ObjectPtr> loaded;
        registered_.forEach([&](const ObjectPtr& object) {
            if (!(object->state_ & Object::Fault) && !object->entity_->relationships().empty())
                loaded.push_back(object);
        });
        for (const auto& object : loaded) {
            for (const auto& r : object->entity_->relationships()) {
                if (!r.toMany) {
                    if (object->toOne_[r.index] && gone.count(object->toOne_[r.index])) {
                        object->toOne_[r.index] = ObjectID();
                        object->notify(r.name);
                    }
                    continue;
                }
                auto* t = object->toManyIfMade(r.index);
                if (!t)
                    continue;
                bool changed = false;
                for (const auto& g : notification.deleted)
                    changed |= t->stored.erase(g) + t->added.erase(g) > 0;
                if (changed)
                    object->notify(r.name, KeyChange::Removal);
            }
        }
    }
    for (const auto& id : notification.updated) {
        auto object = registeredObject(id);
        if (!object)
            continue;
        refresh(*object, true, nullptr);
        changes.updated.push_back(object);
    }
    for (const auto& id : notification.inserted) {
        if (registeredObject(id))
            continue;
        changes.inserted.push_back(registerObject(id.entity(), id));
    }
    processPendingChanges();
    postChanges(std::move(changes));
}

// ---- Fetch

namespace {

bool pendingAffects(const ObjectSet& set, const Entity* entity, bool subentities) {
    return set.holds(entity, subentities);
}

} // namespace

// Below this many objects a fetch takes them from the heap one by one: a block would outweigh them.
constexpr std::size_t kArenaFetch = 64;

bool Context::fetchObjects(const FetchRequest& request, std::vector<ObjectPtr>& out, std::string* error,
                           int keyAttribute, std::vector<KeyRun>* keys) {
    checkThread();
    const Entity* e = entity(request.entityName);
    if (!e) {
        if (error)
            *error = "unknown entity " + request.entityName;
        return false;
    }
    bool pending =
        request.includesPendingChanges && (pendingAffects(inserted_, e, request.includesSubentities) ||
                                           pendingAffects(updated_, e, request.includesSubentities) ||
                                           pendingAffects(deleted_, e, request.includesSubentities));
    detail::FetchPlan plan;
    plan.entity = e;
    plan.subentities = request.includesSubentities;
    plan.predicate = request.predicate.get();
    plan.sorts = &request.sortDescriptors;
    if (!pending) {
        plan.limit = request.fetchLimit;
        plan.offset = request.fetchOffset;
    }
    plan.known = [this](const ObjectID& id) {
        const ObjectPtr* found = registered_.find(id);
        return found && !((*found)->state_ & Object::Fault);
    };
    // A batched request wants a few objects at a time: take identities and leave the rest as faults.
    plan.identitiesOnly = request.fetchBatchSize > 0 && !pending;
    plan.keyAttribute = keyAttribute;
    plan.share = request.share.get();
    detail::FetchOutput result;
    std::vector<ObjectPtr> objects;
    if (!coordinator_->fetch(plan, result, error))
        return false;
    // Fetches of many objects make them side by side rather than one heap allocation each.
    std::optional<ObjectArena> arena;
    if (std::max(result.ids.size(), result.rows.size()) >= kArenaFetch)
        arena.emplace(std::max(result.ids.size(), result.rows.size()));
    if (result.identitiesOnly) {
        objects.reserve(result.ids.size());
        registered_.reserve(e, result.ids.size());
        for (const auto& id : result.ids)
            objects.push_back(registered_.findOrInsert(id, [&] { return makeFault(id.entity(), id); }));
        if (keys && keyAttribute >= 0) {
            // The store applied filter, order and window: the keys line up with the objects.
            *keys = std::move(result.keys);
            out = std::move(objects);
            return true;
        }
    } else {
        objects.reserve(result.rows.size());
        for (auto& row : result.rows)
            objects.push_back(materialize(std::move(row)));
    }
    bool filterAgain = !result.filterExact;
    bool reorder = !result.orderExact;
    if (pending) {
        // Of the request's entity (membersOf): a context that imports holds many inserted objects, mostly of
        // other entities.
        const auto inserted = inserted_.membersOf(e, request.includesSubentities);
        const auto updated = updated_.membersOf(e, request.includesSubentities);
        std::vector<ObjectPtr> kept;
        kept.reserve(objects.size() + inserted.size() + updated.size());
        for (auto& o : objects) {
            if (o->isDeleted())
                continue;
            // A changed object is judged on its current values below.
            if ((o->state_ & Object::Updated) && request.predicate && !request.predicate->evaluate(Any(o)))
                continue;
            kept.push_back(std::move(o));
        }
        // The store holds no unsaved insertion, and the inserted and updated sets share no object: only an
        // updated object can be among the stored ones already. An import's tens of thousands of inserted
        // objects need no look-up.
        std::unordered_set<const Object*> stored;
        if (!updated.empty()) {
            stored.reserve(kept.size());
            for (const auto& o : kept)
                stored.insert(o.get());
        }
        auto consider = [&](Object* o) {
            if (o->isDeleted())
                return;
            if (request.predicate && !request.predicate->evaluate(Any(o->shared_from_this())))
                return;
            kept.push_back(o->shared_from_this());
        };
        for (auto* o : inserted) {
            SARVIK_ASSERT(!updated_.count(o), "an inserted object is never an updated one");
            consider(o);
        }
        for (auto* o : updated)
            if (!stored.count(o))
                consider(o);
        objects = std::move(kept);
        reorder = true;
    }
    if (filterAgain && request.predicate)
        std::erase_if(objects, [&](const ObjectPtr& o) { return !request.predicate->evaluate(Any(o)); });
    if (reorder)
        sortObjects(objects, request.sortDescriptors);
    if (!result.windowApplied && (request.fetchOffset || request.fetchLimit)) {
        size_t from = std::min(request.fetchOffset, objects.size());
        objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(from));
        if (request.fetchLimit && objects.size() > request.fetchLimit)
            objects.resize(request.fetchLimit);
    }
    out = std::move(objects);
    if (keys && keyAttribute >= 0) {
        keys->clear();
        for (const auto& o : out) {
            fnd::Value key = o->attributeAt(keyAttribute);
            if (keys->empty() || !(keys->back().key == key))
                keys->push_back({std::move(key), 0});
            ++keys->back().count;
        }
    }
    return true;
}

bool Context::fetchWithKeys(const FetchRequest& request, const std::string& key, std::vector<ObjectPtr>& out,
                            std::vector<KeyRun>& keys, std::string* error) {
    const Entity* e = entity(request.entityName);
    int attribute = e ? e->attributeIndex(key) : -1;
    std::string message;
    bool ok = attribute >= 0 ? fetchObjects(request, out, &message, attribute, &keys)
                             : fetchObjects(request, out, &message);
    if (!ok) {
        fnd::log("Fetch of {} failed: {}", request.entityName, message);
        if (error)
            *error = message;
        return false;
    }
    if (attribute < 0)
        keys.clear(); // a key path: the caller reads it from the objects
    return true;
}

std::vector<ObjectPtr> Context::fetch(const FetchRequest& request, std::string* error) {
    std::vector<ObjectPtr> out;
    std::string message;
    if (!fetchObjects(request, out, &message)) {
        fnd::log("Fetch of {} failed: {}", request.entityName, message);
        if (error)
            *error = message;
        return {};
    }
    return out;
}

std::size_t Context::count(const FetchRequest& request, std::string* error) {
    checkThread();
    const Entity* e = entity(request.entityName);
    bool pending = e && request.includesPendingChanges &&
                   (pendingAffects(inserted_, e, request.includesSubentities) ||
                    pendingAffects(updated_, e, request.includesSubentities) ||
                    pendingAffects(deleted_, e, request.includesSubentities));
    if (e && !pending && coordinator_->hasStore() && !request.fetchLimit && !request.fetchOffset) {
        detail::FetchPlan plan;
        plan.entity = e;
        plan.subentities = request.includesSubentities;
        plan.predicate = request.predicate.get();
        plan.mode = detail::FetchPlan::Mode::Count;
        detail::FetchOutput result;
        std::string message;
        if (!coordinator_->fetch(plan, result, &message)) {
            fnd::log("Count of {} failed: {}", request.entityName, message);
            if (error)
                *error = message;
            return 0;
        }
        if (result.filterExact)
            return static_cast<std::size_t>(result.count);
    }
    return fetch(request, error).size();
}

std::vector<fnd::Value> Context::fetchDictionaries(const FetchRequest& request, std::string* error) {
    checkThread();
    auto fail = [&](const std::string& message) {
        fnd::log("Fetch of {} failed: {}", request.entityName, message);
        if (error)
            *error = message;
        return std::vector<fnd::Value>{};
    };
    const Entity* e = entity(request.entityName);
    if (!e)
        return fail("unknown entity " + request.entityName);
    detail::FetchPlan plan;
    plan.entity = e;
    plan.subentities = request.includesSubentities;
    plan.predicate = request.predicate.get();
    plan.sorts = &request.sortDescriptors;
    plan.mode = detail::FetchPlan::Mode::Dictionaries;
    plan.distinct = request.returnsDistinctResults;
    plan.limit = request.fetchLimit;
    plan.offset = request.fetchOffset;
    if (request.propertiesToFetch.empty()) {
        for (size_t i = 0; i < e->attributes().size(); ++i)
            if (!e->attributes()[i].transient)
                plan.attributes.push_back(static_cast<int>(i));
    }
    for (const auto& name : request.propertiesToFetch) {
        int i = e->attributeIndex(name);
        if (i < 0 || e->attributes()[i].transient)
            return fail("no stored attribute " + name);
        plan.attributes.push_back(i);
    }
    detail::FetchOutput result;
    std::string message;
    if (coordinator_->hasStore() && coordinator_->fetch(plan, result, &message) && result.filterExact &&
        result.orderExact)
        return std::move(result.dictionaries);
    if (!message.empty())
        return fail(message);
    // The filter or order needs memory: build the dictionaries from objects.
    FetchRequest objectsRequest = request;
    objectsRequest.includesPendingChanges = false;
    objectsRequest.fetchLimit = 0;
    objectsRequest.fetchOffset = 0;
    std::vector<ObjectPtr> objects;
    if (!fetchObjects(objectsRequest, objects, &message))
        return fail(message);
    std::vector<fnd::Value> out;
    for (const auto& o : objects) {
        fnd::Dictionary d;
        for (int i : plan.attributes)
            d.set(e->attributes()[i].name, o->attributeAt(i));
        fnd::Value v(std::move(d));
        if (request.returnsDistinctResults && std::find(out.begin(), out.end(), v) != out.end())
            continue;
        out.push_back(std::move(v));
    }
    size_t from = std::min(request.fetchOffset, out.size());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(from));
    if (request.fetchLimit && out.size() > request.fetchLimit)
        out.resize(request.fetchLimit);
    return out;
}

} // namespace store
