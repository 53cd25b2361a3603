/*
 * Implements the instances of a model's entities: attribute values, to-one ids and to-many sets
 * sit in lazily made arrays, laid out by the positions the entity gives its attributes and
 * relationships. Value accessors turn a key or index into such a position, call fire() so that the
 * context can fill a fault, and then read or write the arrays. Attribute writes pass through
 * coerce, while relationship writes go through the Internal methods, which also update the inverse
 * side. A successful write sets marks and tells the context, and unless it is a primitive write it
 * then calls the observers. Faults, related objects and stored to-many members all come from the
 * context, so fire() has to run before the arrays are touched.
 */
#include "Platform/Store/Object.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/JSONErrorLocation.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/ObjectArena.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace store {

// ---- ObjectID

std::string ObjectID::uriRepresentation() const {
    if (!entity_)
        return "nil";
    return fmt::format("x-sarvik://{:016x}/{}/p{}", storeId_, entity_->name(), primaryKey_);
}

bool ObjectID::sameRoot(const Entity* a, const Entity* b) {
    return a->root() == b->root();
}

// Orders by the index of the root entity and then by primary key, so an entity and its subentities
// sort as one run. An id without an entity counts as index -1. The store id takes no part.
bool operator<(const ObjectID& a, const ObjectID& b) {
    const Entity* ra = a.entity_ ? a.entity_->root() : nullptr;
    const Entity* rb = b.entity_ ? b.entity_->root() : nullptr;
    if (ra != rb)
        return (ra ? ra->index() : -1) < (rb ? rb->index() : -1);
    return a.primaryKey_ < b.primaryKey_;
}

// Hashes the root rather than the entity itself, so the same key seen through a parent entity and
// through its subentity lands on the same hash.
std::size_t ObjectID::hash() const {
    std::size_t h = std::hash<std::int64_t>()(primaryKey_);
    const Entity* root = entity_ ? entity_->root() : nullptr;
    return h ^ (std::hash<const void*>()(root) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::size_t ObjectIDRunHash::operator()(const ObjectID& id) const noexcept {
    // Members of one set share their root entity; the root's index only keeps the odd mixed set apart.
    const Entity* root = id.entity() ? id.entity()->root() : nullptr;
    // The added one keeps a root of index 0 apart from an id that has no entity, which gives 0.
    const auto rootIndex = static_cast<std::uint64_t>(root ? root->index() + 1 : 0);
    // Neighbouring keys get neighbouring hashes: root index 2 with keys 5 and 6 gives (3 << 40) +
    // 5 and (3 << 40) + 6. The sum is unsigned, so it may wrap without harm.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(id.primaryKey()) + (rootIndex << 40));
}

// ---- Observation

Observation& Observation::operator=(Observation&& other) noexcept {
    // A self-move has to be skipped, since the reset() below would unregister the very observation
    // being kept.
    if (this != &other) {
        reset();
        object_ = std::move(other.object_);
        id_ = other.id_;
        // The moved weak pointer is already empty, so a later reset() of the source finds no
        // object and leaves the registration taken over here alone.
        other.id_ = 0;
    }
    return *this;
}

// Finds the entry by id, since positions in the list shift as others are removed. If the object is
// already gone, lock() fails and only the two fields are cleared, and a second call does nothing
// more.
void Observation::reset() {
    if (auto object = object_.lock()) {
        if (object->observers_) {
            auto& list = object->observers_->entries;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id_; }),
                       list.end());
        }
    }
    object_.reset();
    id_ = 0;
}

// ---- Object

const ObjectID& detail::RowWrite::id() const {
    return object->id_;
}
// The span is empty while the array has not been made; otherwise it has one value for each
// attribute, in the entity's order. toOne() follows the same rule for relationships.
std::span<const fnd::Value> detail::RowWrite::values() const {
    return {object->values_, object->values_ ? object->entity_->attributes().size() : 0};
}
std::span<const ObjectID> detail::RowWrite::toOne() const {
    return {object->toOne_, object->toOne_ ? object->entity_->relationships().size() : 0};
}

// Removal outweighs the other two sets: with stored {1, 2}, added {3} and removed {2}, the members
// are 1 and 3.
bool Object::ToMany::contains(const ObjectID& id) const {
    if (removed.count(id))
        return false;
    return added.count(id) || stored.count(id);
}

static_assert(std::is_trivially_destructible_v<ObjectID>);

Object::Object() = default;

// The arrays' lengths are taken from the entity again, so the entity must outlive its objects and
// keep the counts it had when the arrays were made.
Object::~Object() {
    if (values_)
        detail::destroyArray(values_, entity_->attributes().size());
    if (toOne_)
        detail::destroyArray(toOne_, entity_->relationships().size());
    if (toMany_)
        detail::destroyArray(toMany_, static_cast<std::size_t>(entity_->toManyCount()));
    if (entity_)
        clearMarks();
}

void Object::makeValues() {
    if (!values_)
        values_ = detail::makeArray<fnd::Value>(entity_->attributes().size());
}

void Object::makeToOne() {
    // Without to-one relationships there is nothing to hold: no allocation for each of thousands of faults.
    if (!toOne_ && !entity_->relationships().empty())
        toOne_ = detail::makeArray<ObjectID>(entity_->relationships().size());
}

// Copies only the part both sides have: three values for an entity with five attributes fill slots
// 0 to 2 and leave the rest, and surplus values are ignored. Nothing is coerced, marked or
// announced, so the values must already have the types of their attributes.
void Object::takeValues(const std::vector<fnd::Value>& values) {
    makeValues();
    const std::size_t n = std::min(values.size(), entity_->attributes().size());
    for (std::size_t i = 0; i < n; ++i)
        values_[i] = values[i];
}

void Object::takeValues(std::vector<fnd::Value>&& values) {
    makeValues();
    const std::size_t n = std::min(values.size(), entity_->attributes().size());
    for (std::size_t i = 0; i < n; ++i)
        values_[i] = std::move(values[i]);
}

// The vector runs parallel to relationships(), with a place for to-many ones too. For an entity
// without relationships the array stays null, and n is 0, so nothing is written through it.
void Object::takeToOne(const std::vector<ObjectID>& toOne) {
    makeToOne();
    const std::size_t n = std::min(toOne.size(), entity_->relationships().size());
    std::copy_n(toOne.begin(), n, toOne_);
}

// Marks are numbered attributes first, then relationships: with four attributes, relationship 1
// has slot 5. markChanged, isChanged and changedValues all rely on this numbering.
std::size_t Object::markCount() const {
    return entity_->attributes().size() + entity_->relationships().size();
}

// Adds bits to those already set and never takes one away; marks are only cleared all together, by
// clearMarks.
void Object::addMark(std::size_t slot, std::uint8_t bits) {
    SARVIK_ASSERT(slot < markCount() && bits <= (Changed | Dirty), "a mark of one of the entity's keys");
    if (marksInline()) {
        // Each slot has two bits, so slot 3 uses bits 6 and 7.
        marks_.bits |= std::uint64_t(bits) << (2 * slot);
        return;
    }
    // The byte array is made at the first mark, and the trailing parentheses zero it so that the
    // other slots start unmarked.
    if (!marks_.bytes)
        marks_.bytes = new std::uint8_t[markCount()]();
    marks_.bytes[slot] |= bits;
}

void Object::clearMarks() {
    if (marksInline()) {
        marks_.bits = 0;
        return;
    }
    delete[] marks_.bytes;
    // A null pointer makes a second clear harmless and has the next addMark allocate a fresh,
    // zeroed array.
    marks_.bytes = nullptr;
}

// The gate that value accessors pass before touching the arrays: the context's thread check runs
// on each call, the loading only for a fault. It is const so that plain reads can use it, hence
// the cast for filling the object. Without a context it does nothing.
void Object::fire() const {
    if (!context_)
        return;
    context_->checkThread();
    if (state_ & Fault)
        context_->fireFault(const_cast<Object&>(*this));
}

int Object::attributeIndexOrLog(std::string_view key) const {
    int i = entity_->attributeIndex(key);
    if (i < 0)
        fnd::log("{} has no attribute {}", entity_->name(), key);
    return i;
}

const Relationship* Object::relationshipOrLog(std::string_view key, bool toMany) const {
    const Relationship* r = entity_->relationship(key);
    // A relationship of the other kind is treated like a missing one, so callers may use the
    // to-one array or the to-many slot of the result without checking its kind.
    if (!r || r->toMany != toMany) {
        fnd::log("{} has no {} relationship {}", entity_->name(), toMany ? "to-many" : "to-one", key);
        return nullptr;
    }
    return r;
}

// The index is only a hint: it is used when the relationship found there has the asked kind and
// name. A stale or out-of-range index costs a lookup by name, and only when that fails too is it
// logged and null returned.
const Relationship* Object::relationshipAt(int index, std::string_view key, bool toMany) const {
    const auto& relationships = entity_->relationships();
    if (index >= 0 && static_cast<std::size_t>(index) < relationships.size()) {
        const Relationship& r = relationships[static_cast<std::size_t>(index)];
        if (r.toMany == toMany && r.name == key)
            return &r;
    }
    return relationshipOrLog(key, toMany);
}

// Looks for an attribute, then a relationship. An unknown key gives an empty Any without a log
// line, unlike the typed accessors. A to-many relationship comes back as a list in ObjectID order.
Any Object::value(std::string_view key) const {
    int ai = entity_->attributeIndex(key);
    if (ai >= 0)
        return Any(attributeAt(ai));
    const Relationship* r = entity_->relationship(key);
    if (r) {
        if (r->toMany) {
            auto objects = toMany(key);
            std::vector<Any> list(objects.begin(), objects.end());
            return Any(std::move(list));
        }
        return Any(toOne(key));
    }
    // Tested last, so an attribute or relationship that is itself called "self" takes precedence.
    if (key == "self" || key == "SELF")
        return Any(std::const_pointer_cast<Object>(shared_from_this()));
    return Any();
}

namespace {

// Tells storeAt which value to keep: the caller's own for AsIs, the one written to `out` for
// Converted.
enum class Coerced { Refused, AsIs, Converted };

// Whether a number (a real read truncated) lies within the range of an integer attribute.
bool fitsIntegerAttribute(const Attribute& a, const fnd::Value& number) {
    std::int64_t value = 0;
    if (number.isReal()) {
        const double real = number.asReal();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
            return false;
        // The cast has to follow the range test, as converting an out-of-range real to an integer
        // is undefined. Since truncation precedes the check of the type below, 32767.9 becomes
        // 32767 and fits an Int16.
        value = static_cast<std::int64_t>(real);
    } else {
        value = number.asInt();
    }
    switch (a.type) {
    case AttributeType::Int16:
        // With an unsigned accessor the upper end rises to 65535 while the lower one stays: 40000
        // is taken then and refused otherwise, and -5 is taken either way.
        return value >= INT16_MIN && value <= (a.unsignedAccessor ? UINT16_MAX : INT16_MAX);
    case AttributeType::Int32:
        return value >= INT32_MIN && value <= INT32_MAX;
    default:
        return true;
    }
}

// Whether the attribute takes the value as it is, converted (into `out`), or not at all.
Coerced coerce(const Attribute& a, const fnd::Value& in, fnd::Value& out, std::string* error) {
    auto refuse = [&]() {
        if (error)
            *error = fmt::format("the value {} is not a {} for {}", fnd::excerptOfValue(in),
                                 attributeTypeName(a.type), a.name);
        return Coerced::Refused;
    };
    // Null is taken for each type, and the attribute's `optional` flag is not consulted here.
    if (in.isNull())
        return Coerced::AsIs;
    switch (a.type) {
    case AttributeType::String:
        return in.isText() ? Coerced::AsIs : refuse();
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
        // A number beyond the attribute's range is refused, never stored saturated or wrapped.
        if (!in.isNumber() || !fitsIntegerAttribute(a, in))
            return refuse();
        // Rebuilt from asInt so that the attribute holds an integer even when it was given a real.
        out = fnd::Value(in.asInt());
        return Coerced::Converted;
    case AttributeType::Bool:
        if (!in.isNumber())
            return refuse();
        out = fnd::Value(in.asBool());
        return Coerced::Converted;
    case AttributeType::Float:
    case AttributeType::Double:
        if (!in.isNumber())
            return refuse();
        out = fnd::Value(in.asReal());
        return Coerced::Converted;
    case AttributeType::Date:
        return in.isDate() ? Coerced::AsIs : refuse();
    case AttributeType::Binary:
        return in.isData() ? Coerced::AsIs : refuse();
    case AttributeType::Transformable:
        return Coerced::AsIs;
    }
    return refuse();
}

} // namespace

namespace {

// The attribute that the next setValue on `object` with this very key (same characters in memory) is about.
// Kept across the virtual call so that the hand-written setters of subclasses still run in between.
struct KnownAttribute {
    // Null when no call is pending, which makes the comparison in setValue fail.
    const Object* object = nullptr;
    const char* key = nullptr;
    std::size_t size = 0;
    int index = -1;
    const Any* taken = nullptr; // setValueAt's own value, which the attribute may take over
};
thread_local KnownAttribute knownAttribute;

} // namespace

// Leaves the known index for Object::setValue and then makes the virtual call, so a subclass's
// setter runs first and the name lookup is still saved. `value` is a parameter of its own, which
// is what allows its content to be moved out further down.
bool Object::setValueAt(int attributeIndex, std::string_view key, Any value, std::string* error) {
    const KnownAttribute outer = knownAttribute;
    knownAttribute = {this, key.data(), key.size(), attributeIndex, &value};
    const bool done = setValue(key, value, error);
    // Puts back what an enclosing setValueAt had left, for a setter may set other keys before
    // passing on its own. It also drops the pointer to `value`, which dies on return, in case no
    // setter used it.
    knownAttribute = outer;
    return done;
}

bool Object::setValue(std::string_view key, const Any& value, std::string* error) {
    int ai;
    const Any* taken = nullptr;
    // Compares the address and length of the key, not its text. A setter that passes on a copy of
    // the key therefore takes the lookup below, which is slower but gives the same answer.
    if (knownAttribute.object == this && knownAttribute.key == key.data() &&
        knownAttribute.size == key.size()) {
        ai = knownAttribute.index;
        taken = knownAttribute.taken;
        // Used up at once: an observer that sets the same key again during this call must not find
        // the hint, whose value may have been moved away by then.
        knownAttribute.object = nullptr;
    } else {
        ai = entity_->attributeIndex(key);
    }
    if (ai >= 0) {
        // A null Any is let through and stored as a null value; objects and lists are refused.
        if (!value.isValue() && !value.isNull()) {
            if (error)
                *error = fmt::format("{} takes a value, not an object", key);
            return false;
        }
        // setValueAt's own value, passed on as it is by any hand-written setter: moved, not shared again.
        if (&value == taken && value.isValue())
            return setAttributeAt(ai, std::move(const_cast<fnd::Value&>(value.value())), error);
        return setAttributeAt(ai, value.value(), error);
    }
    const Relationship* r = entity_->relationship(key);
    if (!r) {
        if (error)
            *error = fmt::format("{} has no key {}", entity_->name(), key);
        return false;
    }
    // Subentities of the destination fit as well. A null object does not, nor does one of another
    // context, because links are kept as ids and resolved through this object's context.
    auto fits = [&](const ObjectPtr& o) {
        return o && o->entity().isKindOf(r->destination) && o->context() == context_;
    };
    if (!r->toMany) {
        if (!value.isNull() && (!value.isObject() || !fits(value.object()))) {
            if (error)
                *error = fmt::format("{} takes a {} of the same context", key, r->destinationName);
            return false;
        }
        setToOne(key, value.isNull() ? nullptr : value.object());
        return true;
    }
    // All targets are checked before anything changes, so a refused list leaves the relationship
    // as it was. A null value leaves `targets` empty and so removes every member.
    std::vector<ObjectPtr> targets;
    if (!value.isNull()) {
        if (!value.isList()) {
            if (error)
                *error = fmt::format("{} takes a collection of {}", key, r->destinationName);
            return false;
        }
        for (const auto& item : value.list()) {
            if (!item.isObject() || !fits(item.object())) {
                if (error)
                    *error = fmt::format("{} takes a collection of {}", key, r->destinationName);
                return false;
            }
            targets.push_back(item.object());
        }
    }
    // Only the difference is applied: going from {A, B} to {B, C} removes A and adds C. B is
    // passed to addToMany too, but addInternal returns early for a member it has, so B causes no
    // mark or notification; the same holds for a target listed twice.
    auto current = toMany(key);
    std::vector<ObjectPtr> drop;
    for (const auto& c : current)
        if (std::find(targets.begin(), targets.end(), c) == targets.end())
            drop.push_back(c);
    removeToMany(key, drop);
    addToMany(key, targets);
    return true;
}

Any Object::valueForKeyPath(std::string_view keyPath) const {
    Any current(std::const_pointer_cast<Object>(shared_from_this()));
    size_t start = 0;
    // The bound is inclusive so that an empty path, or one ending in a dot, still makes a pass
    // with an empty key.
    while (start <= keyPath.size()) {
        size_t dot = keyPath.find('.', start);
        std::string key(
            keyPath.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (current.isObject()) {
            current = current.object() ? current.object()->value(key) : Any();
        } else if (current.isList()) {
            // Applies the key to each item and flattens one level: items yielding lists of 2, 0
            // and 1 entries give one list of 3. Nulls are dropped and duplicates stay.
            std::vector<Any> out;
            for (const auto& item : current.list()) {
                Any v = item.isObject() && item.object() ? item.object()->value(key) : Any();
                if (v.isList())
                    out.insert(out.end(), v.list().begin(), v.list().end());
                else if (!v.isNull())
                    out.push_back(v);
            }
            // "@count" is the length of the list reached so far, not of `out`: after a to-many key
            // with four members it gives 4.
            current = key == "@count" ? Any(fnd::Value(static_cast<std::int64_t>(current.list().size())))
                                      : Any(std::move(out));
        } else {
            // Plain values can only be stepped into when they are dictionaries; any other value
            // turns into an empty Any.
            const auto& v = current.value();
            current = v.isDictionary() ? Any(v[key]) : Any();
        }
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return current;
}

fnd::Value Object::attributeValue(std::string_view key) const {
    int i = attributeIndexOrLog(key);
    return i < 0 ? fnd::Value() : attributeAt(i);
}

// Writes the attribute without going through the virtual setValue, so an override of setValue can
// end here without calling itself.
bool Object::setAttributeValue(std::string_view key, const fnd::Value& value, std::string* error) {
    int i = entity_->attributeIndex(key);
    if (i < 0) {
        if (error)
            *error = fmt::format("{} has no attribute {}", entity_->name(), key);
        return false;
    }
    return setAttributeAt(i, value, error);
}

fnd::Value Object::primitiveValue(std::string_view key) const {
    return attributeValue(key);
}

void Object::setPrimitiveValue(std::string_view key, const fnd::Value& value) {
    int i = attributeIndexOrLog(key);
    if (i >= 0)
        setPrimitiveAt(i, value);
}

// fire() comes before the test of `values_`, since loading a fault may be what makes the array.
// The reference points into that array: copy the value before setting the attribute again or
// letting go of the object.
const fnd::Value& Object::attributeAt(int index) const {
    fire();
    if (index < 0 || !values_ || static_cast<size_t>(index) >= entity_->attributes().size())
        return fnd::Value::null();
    return values_[index];
}

bool Object::setAttributeAt(int index, const fnd::Value& value, std::string* error) {
    return setAttributeAt(index, fnd::Value(value), error);
}

// Only coerces and stores; marks and notification are left to the caller, who must also have
// checked the index and `values_`. On refusal the old value stays.
bool Object::storeAt(int index, fnd::Value&& value, std::string* error) {
    fnd::Value converted;
    switch (coerce(entity_->attributes()[index], value, converted, error)) {
    case Coerced::Refused:
        return false;
    case Coerced::AsIs:
        values_[index] = std::move(value);
        return true;
    case Coerced::Converted:
        values_[index] = std::move(converted);
        return true;
    }
    return false;
}

// Loading comes first, so that the new value lands on top of the stored ones. Marks and
// notification follow only a successful store. The old value is not compared, so setting an equal
// one still counts as a change.
bool Object::setAttributeAt(int index, fnd::Value&& value, std::string* error) {
    fire();
    if (index < 0 || !values_ || static_cast<size_t>(index) >= entity_->attributes().size())
        return false;
    if (!storeAt(index, std::move(value), error))
        return false;
    markChanged(index, true);
    return true;
}

// Sets only the Dirty mark and calls no observers: a key written just this way does not show up in
// isChanged or changedValues. With no error to hand back, a refusal is logged.
void Object::setPrimitiveAt(int index, const fnd::Value& value) {
    fire();
    if (index < 0 || !values_ || static_cast<size_t>(index) >= entity_->attributes().size())
        return;
    if (!storeAt(index, fnd::Value(value), nullptr)) {
        fnd::log("{}.{} refused {}", entity_->name(), entity_->attributes()[index].name, fnd::excerptOfValue(value));
        return;
    }
    addMark(static_cast<std::size_t>(index), Dirty);
    if (context_)
        context_->objectDidChangeQuietly(*this);
}

void Object::didChangeValue(const std::string& key) {
    notify(key);
}

// `slot` is a mark number, so a relationship's index has to be shifted by the number of
// attributes. The marks are set and the context is told before the observers run, so they already
// see the key as changed.
void Object::markChanged(int slot, bool notifyChange, KeyChange change) {
    addMark(static_cast<std::size_t>(slot), Changed | Dirty);
    if (context_)
        context_->objectDidChange(*this);
    // Most objects have no observers: the key is not looked for then.
    if (notifyChange && observers_) {
        size_t attributes = entity_->attributes().size();
        const std::string& key = static_cast<size_t>(slot) < attributes
                                     ? entity_->attributes()[slot].name
                                     : entity_->relationships()[slot - attributes].name;
        notify(key, change);
    }
}

// Calls the observers of `key` and those of keys that depend on it, all of them with the key that
// really changed: an observer of "idValue" is told "id". The calls work on a copied list because
// an observer may add or drop observations, which would upset a walk over the entries.
void Object::notify(const std::string& key, KeyChange change) {
    if (!observers_ || observers_->entries.empty())
        return;
    std::vector<std::pair<std::uint64_t, ChangeObserver>> toCall;
    for (const auto& e : observers_->entries) {
        if (e.key == key) {
            toCall.emplace_back(e.id, e.observer);
            continue;
        }
        const auto& sources = entity_->keysAffecting(e.key);
        if (std::find(sources.begin(), sources.end(), key) != sources.end())
            toCall.emplace_back(e.id, e.observer);
    }
    // An observer may release the last outside reference, so the object holds itself until the
    // round is over. This requires it to be owned by a shared_ptr.
    auto keepAlive = shared_from_this();
    for (auto& [id, observer] : toCall) {
        // An earlier observer in the same round may have dropped this one, so its id is looked up
        // again right before the call. Observers added during the round wait for the next change.
        bool still = observers_ && std::any_of(observers_->entries.begin(), observers_->entries.end(),
                                               [&, id = id](const auto& e) { return e.id == id; });
        if (still)
            observer(*this, key, change);
    }
}

Observation Object::observe(std::string key, Observer observer) {
    return observe(std::move(key), ChangeObserver([observer = std::move(observer)](
                                                      Object& object, const std::string& changed, KeyChange) {
                       observer(object, changed);
                   }));
}

Observation Object::observe(std::string key, ChangeObserver observer) {
    if (!observers_)
        observers_ = std::make_unique<Observers>();
    std::uint64_t id = observers_->next++;
    observers_->entries.push_back({id, std::move(key), std::move(observer)});
    // The observation refers to the object weakly and does not keep it alive.
    return Observation(weak_from_this(), id);
}

bool Object::isChanged(std::string_view key) const {
    int ai = entity_->attributeIndex(key);
    if (ai >= 0)
        return mark(ai) & Changed;
    int ri = entity_->relationshipIndex(key);
    return ri >= 0 && (mark(entity_->attributes().size() + ri) & Changed);
}

bool Object::isRelationshipChangedAt(int relationship) const {
    return relationship >= 0 && static_cast<std::size_t>(relationship) < entity_->relationships().size() &&
           (mark(entity_->attributes().size() + static_cast<std::size_t>(relationship)) & Changed);
}

// Gives the current values, not the earlier ones, of the keys marked Changed; keys that are only
// Dirty are left out.
std::map<std::string, Any> Object::changedValues() const {
    std::map<std::string, Any> out;
    size_t attributes = entity_->attributes().size();
    for (size_t i = 0; i < markCount(); ++i) {
        if (!(mark(i) & Changed))
            continue;
        const std::string& key =
            i < attributes ? entity_->attributes()[i].name : entity_->relationships()[i - attributes].name;
        out.emplace(key, value(key));
    }
    return out;
}

// ---- Relationships

Object::ToMany& Object::toManyAt(int relationship) const {
    if (!toMany_) {
        // Only to-many relationships take room: imports make one of these for most objects.
        const auto n = static_cast<std::size_t>(entity_->toManyCount());
        // While the scope lives, allocations can use the context's arena; an object without a
        // context passes null.
        detail::ArenaScope scope(context_ ? &context_->arena() : nullptr);
        toMany_ = detail::makeArray<ToMany>(n);
        // An object inserted here has no stored members to read.
        if (state_ & Born)
            for (std::size_t i = 0; i < n; ++i)
                toMany_[i].loaded = true;
    }
    // `relationship` must be a to-many one, as a to-one has slot -1. The slots count to-many
    // relationships only: if those at 1 and 3 are to-many, they use slots 0 and 1.
    return toMany_[entity_->relationships()[static_cast<std::size_t>(relationship)].toManySlot];
}

std::vector<ObjectID> Object::currentMembers(int relationship) const {
    // Inserted here and never related: nothing to make.
    if (!toMany_ && (state_ & Born))
        return {};
    auto& t = toManyAt(relationship);
    if (!t.loaded && context_)
        context_->loadToMany(const_cast<Object&>(*this), relationship);
    std::vector<ObjectID> out;
    // The sum is an upper bound, as removed ids and ids in both sets are skipped or counted once
    // below: stored {1, 2}, added {2, 3} and removed {1} give 2 and 3.
    out.reserve(t.stored.size() + t.added.size());
    for (const auto& id : t.stored)
        if (!t.removed.contains(id))
            out.push_back(id);
    for (const auto& id : t.added)
        if (!t.removed.contains(id) && !t.stored.contains(id))
            out.push_back(id);
    // Sorting makes the result independent of the order in which the sets hold their ids.
    std::sort(out.begin(), out.end());
    return out;
}

ObjectPtr Object::toOne(std::string_view key) const {
    return toOneOf(relationshipOrLog(key, false));
}

ObjectPtr Object::toOneAt(int index, std::string_view key) const {
    return toOneOf(relationshipAt(index, key, false));
}

ObjectPtr Object::toOneOf(const Relationship* r) const {
    if (!r)
        return nullptr;
    fire();
    // Only the id is kept here and the object comes from the context, so without a context the
    // answer is null even when an id is set.
    const ObjectID& id = toOne_[r->index];
    if (!id || !context_)
        return nullptr;
    return context_->objectWithID(id);
}

// Gives the id without asking the context for the target object. The static `none` lets a bad
// index return a reference that stays valid.
const ObjectID& Object::toOneIDAt(int relationship) const {
    static const ObjectID none;
    if (relationship < 0 || static_cast<std::size_t>(relationship) >= entity_->relationships().size())
        return none;
    fire();
    return toOne_ ? toOne_[relationship] : none;
}

std::vector<ObjectPtr> Object::toMany(std::string_view key) const {
    return membersOf(relationshipOrLog(key, true));
}

std::vector<ObjectPtr> Object::membersAt(int index, std::string_view key) const {
    return membersOf(relationshipAt(index, key, true));
}

// Members for which the context returns no object are left out, so the list can be shorter than
// toManyCount(), which counts ids.
std::vector<ObjectPtr> Object::membersOf(const Relationship* r) const {
    if (!r || !context_)
        return {};
    fire();
    auto ids = currentMembers(r->index);
    std::vector<ObjectPtr> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        if (auto o = context_->objectWithID(id))
            out.push_back(std::move(o));
    return out;
}

std::size_t Object::toManyCount(std::string_view key) const {
    const Relationship* r = relationshipOrLog(key, true);
    if (!r)
        return 0;
    fire();
    if (!toMany_ && (state_ & Born))
        return 0;
    auto& t = toManyAt(r->index);
    if (!t.loaded && context_)
        context_->loadToMany(const_cast<Object&>(*this), r->index);
    // The sizes may be added only if nothing is removed and one set is empty, since then no id can
    // count twice. Otherwise the merged list is built and measured.
    if (t.removed.empty() && (t.stored.empty() || t.added.empty()))
        return t.stored.size() + t.added.size();
    return currentMembers(r->index).size();
}

bool Object::toManyContains(std::string_view key, const ObjectPtr& target) const {
    const Relationship* r = relationshipOrLog(key, true);
    if (!r || !target)
        return false;
    fire();
    if (!toMany_ && (state_ & Born))
        return false;
    auto& t = toManyAt(r->index);
    if (!t.loaded && context_)
        context_->loadToMany(const_cast<Object&>(*this), r->index);
    return t.contains(target->objectID());
}

void Object::setToOne(std::string_view key, const ObjectPtr& target) {
    setToOneOf(relationshipOrLog(key, false), target.get());
}

void Object::setToOneAt(int index, std::string_view key, Object* target) {
    setToOneOf(relationshipAt(index, key, false), target);
}

// A null target clears the relationship. The object is passed along with its id so that instanceOf
// can save a lookup in the context.
void Object::setToOneOf(const Relationship* r, Object* target) {
    if (!r)
        return;
    fire();
    setToOneInternal(*r, target ? target->objectID() : ObjectID(), true, target);
}

void Object::addToMany(std::string_view key, const ObjectPtr& target) {
    addMember(relationshipOrLog(key, true), target.get());
}

void Object::addToManyAt(int index, std::string_view key, Object* target) {
    addMember(relationshipAt(index, key, true), target);
}

// A null target is ignored, here and in removeMember.
void Object::addMember(const Relationship* r, Object* target) {
    if (!r || !target)
        return;
    fire();
    addInternal(*r, target->objectID(), true, target);
}

void Object::removeToMany(std::string_view key, const ObjectPtr& target) {
    removeMember(relationshipOrLog(key, true), target.get());
}

void Object::removeToManyAt(int index, std::string_view key, Object* target) {
    removeMember(relationshipAt(index, key, true), target);
}

void Object::removeMember(const Relationship* r, Object* target) {
    if (!r || !target)
        return;
    fire();
    removeInternal(*r, target->objectID(), true);
}

void Object::addToMany(std::string_view key, const std::vector<ObjectPtr>& targets) {
    for (const auto& t : targets)
        addToMany(key, t);
}

void Object::removeToMany(std::string_view key, const std::vector<ObjectPtr>& targets) {
    for (const auto& t : targets)
        removeToMany(key, t);
}

RelationshipSet Object::mutableSet(std::string_view key) {
    return RelationshipSet(shared_from_this(), std::string(key));
}

namespace {

// `r.inverse` belongs to the declared destination, while the target may be of a subentity with its
// own copy of the list. The result is taken from the target's entity, so its index fits the
// target's arrays.
const Relationship* inverseIn(const Object& target, const Relationship& r) {
    if (!r.inverse)
        return nullptr;
    // Subentities list inherited relationships first, at the same index as in their parent.
    const Entity& e = target.entity();
    const auto& relationships = e.relationships();
    auto at = static_cast<std::size_t>(r.inverse->index);
    if (at < relationships.size() && relationships[at].name == r.inverse->name)
        return &relationships[at];
    return e.relationship(r.inverse->name);
}

} // namespace

Object* Object::instanceOf(const ObjectID& target, Object* targetObject, ObjectPtr& held) const {
    // An object whose context is this one is that context's registered instance of its identity.
    if (targetObject && targetObject->context_ == context_ && targetObject->id_ == target)
        return targetObject;
    // The looked-up object may have no other owner, so `held` keeps it alive while the caller
    // works with the raw pointer.
    held = context_->objectWithID(target);
    return held.get();
}

// Changes this side first and then, if asked, the other: moving employee e from department A to B
// sets e's id, removes e from A's set and adds it to B's. The calls on the other side pass false
// for maintainInverse, or they would come back here. The caller must have fired this object, as
// `toOne_` is read at once.
void Object::setToOneInternal(const Relationship& r, const ObjectID& target, bool maintainInverse,
                              Object* targetObject) {
    // A copy, not a reference: the slot is overwritten below, and the old target is still needed
    // to undo its side.
    ObjectID old = toOne_[r.index];
    if (old == target)
        return;
    toOne_[r.index] = target;
    // Observers run here, when this side already has the new id but the other side has not been
    // updated yet.
    markChanged(static_cast<int>(entity_->attributes().size()) + r.index, true);
    didChangeToOne(r.name, static_cast<bool>(old));
    if (!maintainInverse || !r.inverse || !context_)
        return;
    if (old) {
        if (auto o = context_->objectWithID(old)) {
            o->fire();
            if (const Relationship* inv = inverseIn(*o, r)) {
                if (inv->toMany)
                    o->removeInternal(*inv, id_, false);
                else
                    o->setToOneInternal(*inv, ObjectID(), false);
            }
        }
    }
    if (target) {
        ObjectPtr held;
        if (Object* t = instanceOf(target, targetObject, held)) {
            t->fire();
            if (const Relationship* inv = inverseIn(*t, r)) {
                if (inv->toMany) {
                    t->addInternal(*inv, id_, false);
                } else {
                    // One to one: the target's previous partner lets go of it.
                    ObjectID previous = t->toOne_[inv->index];
                    // If a is paired with x and b now takes x, then a's link is cleared before x
                    // is pointed at b. The relationship is looked up in the partner's own entity
                    // by name, since the partner may be of another subentity.
                    if (previous && previous != id_)
                        if (auto p = context_->objectWithID(previous)) {
                            p->fire();
                            p->setToOneInternal(
                                p->entity().relationships()[p->entity().relationshipIndex(r.name)],
                                ObjectID(), false);
                        }
                    t->setToOneInternal(*inv, id_, false);
                }
            }
        }
    }
}

void Object::addInternal(const Relationship& r, const ObjectID& target, bool maintainInverse,
                         Object* targetObject) {
    // An id in `removed` is only taken out of there, one already stored or added changes nothing,
    // and a new one goes into `added`. With stored {1} and removed {1}, adding 1 empties `removed`
    // and leaves `added` as it is.
    auto& t = toManyAt(r.index);
    if (!t.loaded && context_ && !(state_ & Inserted))
        context_->loadToMany(*this, r.index);
    {
        // A set that grows takes its slots from the context's blocks.
        detail::ArenaScope scope(context_ ? &context_->arena() : nullptr);
        // Removed members come back; others are added unless already there (one probe on the common path).
        if (!t.removed.erase(target) && (t.stored.contains(target) || !t.added.insert(target)))
            return;
    }
    // Reached only when the set really changed, so adding a present member again neither marks nor
    // notifies.
    markChanged(static_cast<int>(entity_->attributes().size()) + r.index, true, KeyChange::Insertion);
    if (!maintainInverse || !r.inverse || !context_)
        return;
    ObjectPtr held;
    Object* o = instanceOf(target, targetObject, held);
    if (!o)
        return;
    o->fire();
    const Relationship* inv = inverseIn(*o, r);
    if (!inv)
        return;
    if (inv->toMany) {
        o->addInternal(*inv, id_, false);
        return;
    }
    // The target leaves its previous owner.
    ObjectID previous = o->toOne_[inv->index];
    if (previous && previous != id_)
        if (auto p = context_->objectWithID(previous)) {
            p->fire();
            p->removeInternal(p->entity().relationships()[p->entity().relationshipIndex(r.name)], target,
                              false);
        }
    // Passes false because this set already holds the target and the previous owner has been dealt
    // with above.
    o->setToOneInternal(*inv, id_, false);
}

// Removing an absent member changes nothing. The members must be loaded before that can be judged,
// unless the object is Inserted.
void Object::removeInternal(const Relationship& r, const ObjectID& target, bool maintainInverse) {
    auto& t = toManyAt(r.index);
    if (!t.loaded && context_ && !(state_ & Inserted))
        context_->loadToMany(*this, r.index);
    if (!t.contains(target))
        return;
    // `stored` stays as loaded: with stored {1} and added {2}, removing 2 just empties `added`,
    // while removing 1 records it in `removed`.
    if (!t.added.erase(target)) {
        detail::ArenaScope scope(context_ ? &context_->arena() : nullptr);
        t.removed.insert(target);
    }
    markChanged(static_cast<int>(entity_->attributes().size()) + r.index, true, KeyChange::Removal);
    if (!maintainInverse || !r.inverse || !context_)
        return;
    auto o = context_->objectWithID(target);
    if (!o)
        return;
    o->fire();
    const Relationship* inv = inverseIn(*o, r);
    if (!inv)
        return;
    // The target's link is cleared only while it still points here, so that a link already moved
    // to another owner is kept.
    if (inv->toMany)
        o->removeInternal(*inv, id_, false);
    else if (o->toOne_[inv->index] == id_)
        o->setToOneInternal(*inv, ObjectID(), false);
}

} // namespace store
