// A stored object: the values of one row of an entity, tracked by the context that owns it.
#pragma once

#include "Platform/Foundation/Forward.h"
#include "Platform/Store/FlatSet.h"
#include "Platform/Store/Forward.h"
#include "Platform/Store/ObjectID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace store {

class Context;
namespace detail {
struct RowWrite;
}
class Object;
class RelationshipSet;

// How many object sets a context keeps (inserted, updated, ...).
inline constexpr int kObjectSets = 7;

// What happened to an observed key: a value set (an attribute or a to-one relationship), members inserted
// into or removed from a to-many relationship, or its members replaced at once (a merge or a refresh).
enum class KeyChange { Setting, Insertion, Removal, Replacement };

// Undone when it is dropped or reset; one observer registration.
class Observation {
public:
    Observation() = default;
    Observation(std::weak_ptr<Object> object, std::uint64_t id) : object_(std::move(object)), id_(id) {}
    Observation(Observation&& other) noexcept { *this = std::move(other); }
    Observation& operator=(Observation&& other) noexcept;
    ~Observation() { reset(); }
    void reset();

private:
    std::weak_ptr<Object> object_;
    std::uint64_t id_ = 0;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Entity& entity() const { return *entity_; }
    const ObjectID& objectID() const { return id_; }
    // The owning context; null once the object was deleted and saved, or its context is gone.
    Context* context() const { return context_; }
    bool isInserted() const { return state_ & Inserted; }
    bool isUpdated() const { return state_ & Updated; }
    // Deleted in its context (saved or not). The object stays readable with its last values.
    bool isDeleted() const { return state_ & Deleted; }
    bool isFault() const { return state_ & Fault; }
    bool hasChanges() const { return state_ & (Inserted | Updated | Deleted); }

    // Attributes, relationships (an object or a list of objects) and keys that subclasses compute.
    virtual Any value(std::string_view key) const;
    // Goes through hand-written setters of subclasses. Refuses (false, *error) an unknown key or a value of
    // the wrong type; nothing is stored then.
    virtual bool setValue(std::string_view key, const Any& value, std::string* error = nullptr);
    // setValue for a key the caller already found among the entity's attributes, at attributeIndex: the
    // same hand-written setters run, and the attribute is not looked up by name a second time. The value is
    // moved into the attribute: a hand-written setter reads it before passing it on, not after.
    bool setValueAt(int attributeIndex, std::string_view key, Any value, std::string* error = nullptr);
    Any valueForKeyPath(std::string_view keyPath) const;

    // Attributes by name. set... notifies observers and records the change.
    fnd::Value attributeValue(std::string_view key) const;
    bool setAttributeValue(std::string_view key, const fnd::Value& value, std::string* error = nullptr);
    // Without notification and not among the changed values; the save still writes the new value.
    fnd::Value primitiveValue(std::string_view key) const;
    void setPrimitiveValue(std::string_view key, const fnd::Value& value);
    // By attribute index, for generated accessors.
    const fnd::Value& attributeAt(int index) const;
    bool setAttributeAt(int index, const fnd::Value& value, std::string* error = nullptr);
    bool setAttributeAt(int index, fnd::Value&& value, std::string* error = nullptr);
    void setPrimitiveAt(int index, const fnd::Value& value);

    // Relationships; inverses follow automatically.
    ObjectPtr toOne(std::string_view key) const;
    // By relationship index (Entity::relationshipIndex), for code that finds its relationships once: the
    // target's identifier, null when there is none (or for a to-many relationship).
    const ObjectID& toOneIDAt(int relationship) const;
    void setToOne(std::string_view key, const ObjectPtr& target);
    std::vector<ObjectPtr> toMany(std::string_view key) const; // in a stable order
    std::size_t toManyCount(std::string_view key) const;
    bool toManyContains(std::string_view key, const ObjectPtr& target) const;
    void addToMany(std::string_view key, const ObjectPtr& target);
    void removeToMany(std::string_view key, const ObjectPtr& target);
    void addToMany(std::string_view key, const std::vector<ObjectPtr>& targets);
    void removeToMany(std::string_view key, const std::vector<ObjectPtr>& targets);
    // The live set of a to-many relationship: changing it changes the relationship.
    RelationshipSet mutableSet(std::string_view key);

    // The same for generated accessors, which know where the relationship stands among the entity's
    // relationships: the one at `index` is taken when it has the key's name and kind, else the key is looked
    // up by name as above. Their targets come as plain pointers, held by the caller: a copy of each shared
    // pointer would change the target's count of owners, atomically and far apart in memory, for nothing
    // (an import links some half a million objects).
    ObjectPtr toOneAt(int index, std::string_view key) const;
    void setToOneAt(int index, std::string_view key, Object* target);
    std::vector<ObjectPtr> membersAt(int index, std::string_view key) const;
    void addToManyAt(int index, std::string_view key, Object* target);
    void removeToManyAt(int index, std::string_view key, Object* target);
    template <typename T>
    void addToManyAt(int index, std::string_view key, const std::vector<std::shared_ptr<T>>& targets) {
        forEachTarget(index, key, targets, &Object::addMember);
    }
    template <typename T>
    void removeToManyAt(int index, std::string_view key, const std::vector<std::shared_ptr<T>>& targets) {
        forEachTarget(index, key, targets, &Object::removeMember);
    }

    // Attributes and relationships changed since the last save, with their current values.
    std::map<std::string, Any> changedValues() const;
    bool isChanged(std::string_view key) const;
    // By attribute index, as attributeAt.
    bool isChangedAt(int index) const {
        return index >= 0 && (mark(static_cast<std::size_t>(index)) & Changed);
    }
    // By relationship index, as toOneIDAt.
    bool isRelationshipChangedAt(int relationship) const;

    // Called with the key after it changed: by setters, inverse updates, merges and nullification.
    using Observer = std::function<void(Object& object, const std::string& key)>;
    [[nodiscard]] Observation observe(std::string key, Observer observer);
    // The same, told what kind of change it was.
    using ChangeObserver = std::function<void(Object& object, const std::string& key, KeyChange change)>;
    [[nodiscard]] Observation observe(std::string key, ChangeObserver observer);

    // Lifecycle hooks.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willSave() {}
    virtual void prepareForDeletion() {}

    template <typename T> std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

protected:
    // For hand-written setters of subclasses that keep caches in step.
    void didChangeValue(const std::string& key);
    // After a to-one relationship of this object changed in its own context, whichever side set it (this
    // object's setter, the inverse's, a deletion letting go of it); merges of other contexts' saves do not
    // call it, since what they bring was counted where it was made.
    virtual void didChangeToOne(std::string_view key, bool hadTarget) {
        (void)key;
        (void)hadTarget;
    }

private:
    friend class Context;
    friend class Observation;
    friend class RelationshipSet;
    friend class ObjectSet;
    friend struct detail::RowWrite;
    struct ToMany {
        bool loaded = false;
        ObjectIDSet stored;
        ObjectIDSet added, removed;
        bool contains(const ObjectID& id) const;
    };
    // Born: inserted in its context, which therefore knows every to-many relationship in full.
    // Hooked: its willSave ran in the save under way.
    enum State : std::uint8_t {
        Inserted = 1,
        Updated = 2,
        Deleted = 4,
        Fault = 8,
        Gone = 16,
        Born = 32,
        Hooked = 64
    };
    enum Mark : std::uint8_t { Changed = 1, Dirty = 2 };

    void fire() const;
    void markChanged(int slot, bool notifyChange, KeyChange change = KeyChange::Setting);
    void notify(const std::string& key, KeyChange change = KeyChange::Setting);
    int attributeIndexOrLog(std::string_view key) const;
    // Stores the value in the attribute at a valid index, converted to its type; false (*error) when refused.
    bool storeAt(int index, fnd::Value&& value, std::string* error);
    const Relationship* relationshipOrLog(std::string_view key, bool toMany) const;
    const Relationship* relationshipAt(int index, std::string_view key, bool toMany) const;
    // The keyed relationship accessors once the relationship is found (nothing happens for null).
    ObjectPtr toOneOf(const Relationship* r) const;
    void setToOneOf(const Relationship* r, Object* target);
    std::vector<ObjectPtr> membersOf(const Relationship* r) const;
    void addMember(const Relationship* r, Object* target);
    void removeMember(const Relationship* r, Object* target);
    template <typename T>
    void forEachTarget(int index, std::string_view key, const std::vector<std::shared_ptr<T>>& targets,
                       void (Object::*each)(const Relationship*, Object*)) {
        if (targets.empty())
            return;
        const Relationship* r = relationshipAt(index, key, true);
        for (const auto& t : targets)
            (this->*each)(r, t.get());
    }
    // Sorted by identifier.
    std::vector<ObjectID> currentMembers(int relationship) const;
    // targetObject: the target itself when the caller holds it (saves looking it up for the inverse).
    void setToOneInternal(const Relationship& r, const ObjectID& target, bool maintainInverse,
                          Object* targetObject = nullptr);
    void addInternal(const Relationship& r, const ObjectID& target, bool maintainInverse,
                     Object* targetObject = nullptr);
    // The instance of the target in this object's context: targetObject when it is that one (it then needs
    // no reference of its own, its caller holds it), else looked up and held in `held`.
    Object* instanceOf(const ObjectID& target, Object* targetObject, ObjectPtr& held) const;
    void removeInternal(const Relationship& r, const ObjectID& target, bool maintainInverse);

    const Entity* entity_ = nullptr;
    ObjectID id_;
    Context* context_ = nullptr;
    // The values of the entity's attributes, null until the object is read (a fault has none). With
    // toOne_ and toMany_, taken from the blocks of the context that made the object (see ObjectArena):
    // a context of many objects gives its storage back a block at a time.
    fnd::Value* values_ = nullptr;
    // By relationship index (to-many relationships keep theirs empty); made with the object.
    ObjectID* toOne_ = nullptr;
    // By the relationships' toManySlot; made on first use, since most objects never touch a to-many
    // relationship.
    mutable ToMany* toMany_ = nullptr;
    // Null values for every attribute, when there are none yet.
    void makeValues();
    void makeToOne();
    // Copies (or moves) a stored row's attribute values and to-one targets into the object.
    void takeValues(const std::vector<fnd::Value>& values);
    void takeValues(std::vector<fnd::Value>&& values);
    void takeToOne(const std::vector<ObjectID>& toOne);
    // By relationship index (of a to-many relationship).
    ToMany& toManyAt(int relationship) const;
    ToMany* toManyIfMade(int relationship) const { return toMany_ ? &toManyAt(relationship) : nullptr; }
    // Null when nothing is known of the relationship in memory yet.
    ToMany* toManyIfKnown(int relationship) const {
        return toMany_ || (state_ & Born) ? &toManyAt(relationship) : nullptr;
    }
    // Attributes, then relationships. An entity of few keys keeps its marks in the object itself, two bits
    // a key: every object an import makes is changed, and a block of its own for each would be one more
    // allocation to make, touch and give back per object. An entity of more keys takes a block on the first
    // change and gives it back once the changes are saved or dropped: most objects of a large context are
    // never changed after their save.
    static constexpr std::size_t kInlineMarks = 32;
    union Marks {
        std::uint64_t bits;
        std::uint8_t* bytes;
    };
    Marks marks_{};
    std::size_t markCount() const;
    bool marksInline() const { return markCount() <= kInlineMarks; }
    std::uint8_t mark(std::size_t slot) const {
        if (slot >= markCount())
            return 0;
        if (marksInline())
            return static_cast<std::uint8_t>(marks_.bits >> (2 * slot) & 3);
        return marks_.bytes ? marks_.bytes[slot] : 0;
    }
    void addMark(std::size_t slot, std::uint8_t bits);
    void clearMarks();
    struct ObserverEntry {
        std::uint64_t id;
        std::string key;
        ChangeObserver observer;
    };
    // Made for the few objects that are observed.
    struct Observers {
        std::vector<ObserverEntry> entries;
        std::uint64_t next = 1;
    };
    std::unique_ptr<Observers> observers_;
    // 1 + the object's index in each of its context's sets; 0 when it is not in the set.
    std::uint32_t setPlaces_[kObjectSets] = {};
    std::uint8_t state_ = 0; // beside setPlaces_, in what would be padding
};

// The live set behind a to-many key.
class RelationshipSet {
public:
    RelationshipSet(ObjectPtr owner, std::string key) : owner_(std::move(owner)), key_(std::move(key)) {}
    std::size_t size() const { return owner_ ? owner_->toManyCount(key_) : 0; }
    bool empty() const { return size() == 0; }
    bool contains(const ObjectPtr& object) const { return owner_ && owner_->toManyContains(key_, object); }
    std::vector<ObjectPtr> objects() const {
        return owner_ ? owner_->toMany(key_) : std::vector<ObjectPtr>{};
    }
    void add(const ObjectPtr& object) {
        if (owner_)
            owner_->addToMany(key_, object);
    }
    void remove(const ObjectPtr& object) {
        if (owner_)
            owner_->removeToMany(key_, object);
    }
    void removeAll() {
        if (owner_)
            owner_->removeToMany(key_, owner_->toMany(key_));
    }

private:
    ObjectPtr owner_;
    std::string key_;
};

} // namespace store
