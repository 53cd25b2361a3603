/*
 * Builds the description of a data model and makes it ready for look-ups. EntityBuilder calls only
 * record names and properties on an Entity; Model::finish() then turns the names into pointers,
 * copies inherited properties down the tree, numbers them, fills the name indexes and rejects what
 * does not fit together. Property look-ups by name read what finish() produced, so it has to
 * succeed first. Apart from the model, named value transformers live in one registry guarded by a
 * mutex, next to a default transformer that writes a value as tagged bytes and reads it back.
 */
#include "Platform/Store/Model.h"

#include "Platform/Store/Object.h"
#include "Platform/Store/ObjectArena.h"

#include <cstring>
#include <mutex>
#include <set>

namespace store {

// The switch has no default case, so a compiler can warn when a new enumerator is not named here.
// The "?" is left for a number that matches no enumerator.
std::string_view attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "string";
    case AttributeType::Int16:
        return "int16";
    case AttributeType::Int32:
        return "int32";
    case AttributeType::Int64:
        return "int64";
    case AttributeType::Bool:
        return "bool";
    case AttributeType::Float:
        return "float";
    case AttributeType::Double:
        return "double";
    case AttributeType::Date:
        return "date";
    case AttributeType::Binary:
        return "binary";
    case AttributeType::Transformable:
        return "transformable";
    }
    return "?";
}

// Bool counts as numeric; Date does not and falls to the default with the texts and binaries.
bool isNumericType(AttributeType type) {
    switch (type) {
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
    case AttributeType::Bool:
    case AttributeType::Float:
    case AttributeType::Double:
        return true;
    default:
        return false;
    }
}

// ---- Entity

bool Entity::isKindOf(const Entity* other) const {
    // An entity is a kind of itself, and a null other gives false. parent_ is filled in by
    // finish(), so before that the walk ends at the entity itself. The loop relies on finish()
    // refusing circular parents.
    for (const Entity* e = this; e; e = e->parent_)
        if (e == other)
            return true;
    return false;
}

// ---- NameIndex

std::uint64_t NameIndex::hash(std::string_view name) {
    // Eight bytes at a time: property names are short, and a few multiplications spread them well enough.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
        // memcpy reads the bytes at any alignment and in the machine's own order, so the hash
        // differs between byte orders and is fit for use in memory, not for storing.
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    // The last one to seven bytes are padded with zeros. The length mixed into the start value is
    // what sets "a" apart from "a" followed by a zero byte. A name of ten bytes takes one full
    // round and a tail of two.
    if (n) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, p, n);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
    }
    // A multiplication carries bits only upwards, yet the slot is chosen by the lowest bits of the
    // hash, so these shifts fold the high bits down.
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

// Adds a name unless it is there already, in which case the first value stays and the result is
// false; finish() finds repeated properties this way. The value must not be negative, since a
// negative value marks an empty slot.
bool NameIndex::add(std::string_view name, int value) {
    if (contains(name))
        return false;
    // Keeps the table at most half full, so that each probe meets an empty slot and ends. The
    // first name makes 16 slots; the ninth finds 9 * 2 > 16 and doubles them to 32. The size stays
    // a power of two, which the mask needs.
    if ((size_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot());
        size_ = 0;
        // Positions depend on the mask, so each name is placed anew. The recursion does not grow
        // the table again: the old names fill no more than a quarter of the doubled one.
        for (auto& slot : old)
            if (slot.value >= 0)
                add(slot.name, slot.value);
    }
    std::size_t mask = slots_.size() - 1;
    std::uint64_t h = hash(name);
    std::size_t i = h & mask;
    while (slots_[i].value >= 0)
        i = (i + 1) & mask;
    slots_[i] = Slot{std::string(name), h, value};
    ++size_;
    return true;
}

int NameIndex::find(std::string_view name) const {
    // Also covers the index that has no slots yet, where the mask below would wrap around and the
    // loop would read outside the vector.
    if (!size_)
        return -1;
    std::size_t mask = slots_.size() - 1;
    std::uint64_t h = hash(name);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // Names are put in the first free slot from their home and there is no removal here, so an
        // empty slot proves that the name is absent.
        if (slot.value < 0)
            return -1;
        // Comparing the stored hashes first spares the text comparison for nearly all other names
        // on the way.
        if (slot.hash == h && slot.name == name)
            return slot.value;
    }
}

// ---- Entity lookups

int Entity::attributeIndex(std::string_view name) const {
    return attributeIndex_.find(name);
}

int Entity::relationshipIndex(std::string_view name) const {
    return relationshipIndex_.find(name);
}

// The result points into the entity's flattened list, which holds inherited attributes as well as
// its own. Null when there is no such name, or when finish() has not filled the index yet.
const Attribute* Entity::attribute(std::string_view name) const {
    int i = attributeIndex(name);
    return i < 0 ? nullptr : &attributes_[i];
}

const Relationship* Entity::relationship(std::string_view name) const {
    int i = relationshipIndex(name);
    return i < 0 ? nullptr : &relationships_[i];
}

// The nearest entity that lists the key decides alone; lists are not merged along the chain. If a
// parent names two sources for a key and its child one, the child answers with its one.
const std::vector<std::string>& Entity::keysAffecting(std::string_view key) const {
    static const std::vector<std::string> none;
    for (const Entity* e = this; e; e = e->parent_) {
        auto it = e->affecting_.find(key);
        if (it != e->affecting_.end())
            return it->second;
    }
    return none;
}

// The factory is looked up on each call, so a setFactory() on a parent also reaches the children
// that have no factory of their own. Before finish() has set parent_, just the entity's own
// factory is found.
std::shared_ptr<Object> Entity::makeInstance() const {
    // An entity without a class of its own takes its nearest parent's class, or the plain object.
    for (const Entity* e = this; e; e = e->parent_)
        if (e->factory_)
            return e->factory_();
    return makeObject<Object>();
}

// ---- EntityBuilder

EntityBuilder& EntityBuilder::parent(std::string name) {
    // Kept as a name until finish() resolves it, so a child may be described before its parent.
    entity_->parentName_ = std::move(name);
    return *this;
}

EntityBuilder& EntityBuilder::abstract(bool value) {
    entity_->abstract_ = value;
    return *this;
}

EntityBuilder& EntityBuilder::attribute(std::string name, AttributeType type, fnd::Value defaultValue) {
    Attribute a;
    a.name = std::move(name);
    a.type = type;
    a.defaultValue = std::move(defaultValue);
    return attribute(std::move(a));
}

// The other attribute overload and transformable() end here. Repeated names are not noticed at
// this point but in finish(), which also sees the inherited ones.
EntityBuilder& EntityBuilder::attribute(Attribute attribute) {
    entity_->ownAttributes_.push_back(std::move(attribute));
    return *this;
}

EntityBuilder& EntityBuilder::transformable(std::string name, std::string transformerName) {
    Attribute a;
    a.name = std::move(name);
    a.type = AttributeType::Transformable;
    a.transformerName = std::move(transformerName);
    return attribute(std::move(a));
}

EntityBuilder& EntityBuilder::toOne(std::string name, std::string destination, std::string inverse,
                                    DeleteRule rule) {
    // The destination and inverse stay names until finish(), so two entities can refer to each
    // other whichever is described first.
    Relationship r;
    r.name = std::move(name);
    r.destinationName = std::move(destination);
    r.inverseName = std::move(inverse);
    r.deleteRule = rule;
    return relationship(std::move(r));
}

EntityBuilder& EntityBuilder::toMany(std::string name, std::string destination, std::string inverse,
                                     DeleteRule rule) {
    Relationship r;
    r.name = std::move(name);
    r.destinationName = std::move(destination);
    r.inverseName = std::move(inverse);
    r.toMany = true;
    r.deleteRule = rule;
    return relationship(std::move(r));
}

EntityBuilder& EntityBuilder::relationship(Relationship relationship) {
    entity_->ownRelationships_.push_back(std::move(relationship));
    return *this;
}

// One call makes one index over all its keys, in the given order, whereas textIndex() with a list
// records each key as an index of its own. finish() checks that the keys exist and are stored.
EntityBuilder& EntityBuilder::index(std::vector<std::string> keys) {
    entity_->indexes_.push_back(std::move(keys));
    return *this;
}

EntityBuilder& EntityBuilder::textIndex(std::vector<std::string> keys) {
    for (auto& key : keys)
        entity_->textIndexes_.push_back(std::move(key));
    return *this;
}

// Records a text index on key together with a to-one relationship and a boolean of its destination
// that narrow it; finish() checks all three.
EntityBuilder& EntityBuilder::textIndex(std::string key, std::string relationship, std::string flag) {
    entity_->narrowedTextIndexes_.push_back({std::move(key), std::move(relationship), std::move(flag)});
    return *this;
}

// Repeated calls for one key add up: sources "a" and then "b" leave the list a, b. An entity's
// first source for a key also hides the list its ancestors have for it, as keysAffecting() stops
// at the nearest.
EntityBuilder& EntityBuilder::affectedBy(std::string key, std::string source) {
    entity_->affecting_[std::move(key)].push_back(std::move(source));
    return *this;
}

// keepsObjectSetValue is the caller's word about the class the factory makes; it is stored
// unchecked, and setFactory() withdraws it.
EntityBuilder& EntityBuilder::factory(Entity::Factory factory, bool keepsObjectSetValue) {
    entity_->factory_ = std::move(factory);
    entity_->keepsObjectSetValue_ = keepsObjectSetValue;
    return *this;
}

// ---- Model

EntityBuilder Model::entity(std::string name) {
    auto it = byName_.find(name);
    if (it != byName_.end())
        return EntityBuilder(it->second);
    // Entities are allocated one by one so that their addresses hold while entities_ grows:
    // builders, byName_ and later parent_ and destination keep plain pointers to them. Each entity
    // also points back to the model, which therefore must not move.
    auto entity = std::make_unique<Entity>();
    entity->name_ = name;
    entity->model_ = this;
    Entity* raw = entity.get();
    entities_.push_back(std::move(entity));
    entityIndex_.add(name, static_cast<int>(entities_.size() - 1));
    // Comes last of the uses of name, because it moves the text away.
    byName_[std::move(name)] = raw;
    return EntityBuilder(raw);
}

bool Model::setFactory(std::string_view entityName, Entity::Factory factory) {
    auto it = byName_.find(entityName);
    if (it == byName_.end())
        return false;
    it->second->factory_ = std::move(factory);
    // Nothing is known of the new class's setters.
    it->second->keepsObjectSetValue_ = false;
    return true;
}

// An unknown entity name is passed over without a sign, unlike in setFactory(), which returns
// false.
void Model::setAffectedBy(std::string_view entityName, std::string key, std::string source) {
    auto it = byName_.find(entityName);
    if (it != byName_.end())
        it->second->affecting_[std::move(key)].push_back(std::move(source));
}

// Links the model in passes, each needing the one before it complete for all entities: numbers,
// parents, flattened properties, name indexes with destinations, and at last inverses and index
// checks. Returns false at the first mismatch and describes it in error, which may be null. Once
// it has succeeded, further calls return true at once.
bool Model::finish(std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (finished_)
        return true;
    // The number is the position in entities_, the same that entityIndex_ holds. IdentityMap picks
    // its table by the root entity's number.
    for (size_t i = 0; i < entities_.size(); ++i)
        entities_[i]->index_ = static_cast<int>(i);
    for (auto& e : entities_) {
        if (e->parentName_.empty())
            continue;
        auto it = byName_.find(e->parentName_);
        if (it == byName_.end())
            return fail("entity " + e->name_ + " has an unknown parent " + e->parentName_);
        e->parent_ = it->second;
        it->second->subentities_.push_back(e.get());
    }
    // Flatten inherited properties, parents first.
    std::set<const Entity*> done;
    std::function<bool(Entity*, int)> flatten = [&](Entity* e, int depth) {
        if (done.count(e))
            return true;
        // With circular parents, such as A under B under A, the recursion would not end; the depth
        // passes 64 and the whole model is refused. A straight chain with more unflattened
        // ancestors than that is refused as well.
        if (depth > 64)
            return false;
        if (e->parent_ && !flatten(const_cast<Entity*>(e->parent_), depth + 1))
            return false;
        e->root_ = e->parent_ ? e->parent_->root_ : e;
        if (e->parent_) {
            // Inherited properties go first, so a property keeps its index in the whole subtree:
            // with a, b in the parent and c in the child, the child has a at 0, b at 1 and c at 2.
            e->attributes_ = e->parent_->attributes_;
            e->relationships_ = e->parent_->relationships_;
        }
        for (auto& a : e->ownAttributes_)
            e->attributes_.push_back(a);
        for (auto& r : e->ownRelationships_) {
            e->relationships_.push_back(r);
            // Set only on the entity's own relationships; the copies taken from the parent keep
            // the ancestor that declared them as owner.
            e->relationships_.back().owner = e;
        }
        done.insert(e);
        return true;
    };
    for (auto& e : entities_)
        if (!flatten(e.get(), 0))
            return fail("entity " + e->name_ + " inherits from itself");
    for (auto& e : entities_) {
        for (size_t i = 0; i < e->attributes_.size(); ++i) {
            // The list includes inherited attributes, so a child cannot redeclare a name of its
            // parent.
            if (!e->attributeIndex_.add(e->attributes_[i].name, static_cast<int>(i)))
                return fail("entity " + e->name_ + " repeats attribute " + e->attributes_[i].name);
        }
        for (size_t i = 0; i < e->relationships_.size(); ++i) {
            auto& r = e->relationships_[i];
            r.index = static_cast<int>(i);
            // To-many relationships are numbered apart from the others, and to-one relationships
            // get -1. In the order to-many, to-one, to-many the third takes the slot right after
            // the first. As inherited ones come first, a subentity gives them the same slots.
            r.toManySlot = r.toMany ? e->toManyCount_++ : -1;
            // Attributes and relationships share one set of names, so both indexes are asked.
            if (e->attributeIndex_.contains(r.name) || !e->relationshipIndex_.add(r.name, r.index))
                return fail("entity " + e->name_ + " repeats property " + r.name);
            auto dest = byName_.find(r.destinationName);
            if (dest == byName_.end())
                return fail("relationship " + e->name_ + "." + r.name + " has an unknown destination " +
                            r.destinationName);
            r.destination = dest->second;
        }
    }
    // Inverses point at the flattened copy of the destination's relationship.
    for (auto& e : entities_) {
        // Needs its own loop over the entities: the inverse is looked up in the destination's
        // index, which may belong to an entity that comes later. The lists no longer grow here, so
        // pointers into them hold.
        for (auto& r : e->relationships_) {
            if (r.inverseName.empty())
                continue;
            const Relationship* inverse = r.destination->relationship(r.inverseName);
            if (!inverse)
                return fail("relationship " + e->name_ + "." + r.name + " has an unknown inverse " +
                            r.inverseName);
            // The inverse has to lead back to this entity, an ancestor or a descendant. The
            // ancestor case is needed for inherited copies: a child's copy finds an inverse whose
            // destination is the parent. Hence following inverse twice can end at the parent's
            // copy, not at the relationship it started from.
            if (!e->isKindOf(inverse->destination) && !inverse->destination->isKindOf(e.get()))
                return fail("relationship " + e->name_ + "." + r.name + " has an inverse pointing elsewhere");
            r.inverse = inverse;
        }
        for (const auto& index : e->indexes_) {
            if (index.empty())
                return fail("entity " + e->name_ + " has an index without keys");
            // Looks in the flattened lists, so an entity may index inherited keys. Transient
            // properties and to-many relationships are refused.
            for (const auto& key : index) {
                const Attribute* a = e->attribute(key);
                const Relationship* r = e->relationship(key);
                if (!(a && !a->transient) && !(r && !r->toMany && !r->transient))
                    return fail("entity " + e->name_ + " indexes " + key +
                                ", which is no stored attribute or to-one relationship");
            }
        }
        for (const auto& key : e->textIndexes_) {
            const Attribute* a = e->attribute(key);
            if (!a || a->transient || a->type != AttributeType::String)
                return fail("entity " + e->name_ + " indexes the text of " + key +
                            ", which is no stored text");
        }
        for (const auto& narrowed : e->narrowedTextIndexes_) {
            const Attribute* a = e->attribute(narrowed.key);
            if (!a || a->transient || a->type != AttributeType::String)
                return fail("entity " + e->name_ + " indexes the text of " + narrowed.key +
                            ", which is no stored text");
            const Relationship* r = e->relationship(narrowed.relationship);
            if (!r || r->toMany || r->transient)
                return fail("entity " + e->name_ + " narrows a text index by " + narrowed.relationship +
                            ", which is no stored to-one relationship");
            // The flag is sought on the relationship's destination, not on the indexed entity.
            const Attribute* flag = r->destination->attribute(narrowed.flag);
            if (!flag || flag->transient || flag->type != AttributeType::Bool)
                return fail("entity " + e->name_ + " narrows a text index by " + narrowed.relationship + "." +
                            narrowed.flag + ", which is no stored boolean");
        }
    }
    // Set only here, after the last check, so a model that failed does not count as finished.
    finished_ = true;
    return true;
}

const Entity* Model::entityNamed(std::string_view name) const {
    // Works before finish() too, as entity() fills entityIndex_ while the model is described.
    const int i = entityIndex_.find(name);
    return i < 0 ? nullptr : entities_[static_cast<std::size_t>(i)].get();
}

// ---- Value transformers

namespace {

std::mutex& registryMutex() {
    // A static inside a function is made at the first call, so transformers can be registered
    // during static initialization, whatever the order of the source files. registry() does the
    // same.
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>>& registry() {
    // The transparent std::less<> lets find() take a string_view without building a string.
    static std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>> r;
    return r;
}

void putU64(fnd::Bytes& out, std::uint64_t v) {
    // Lowest byte first on any machine: 258 is written as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putText(fnd::Bytes& out, std::string_view s) {
    // The length in front tells the reader where the text ends, so it may contain any byte. "ab"
    // takes ten bytes: eight for the length and two for the text.
    putU64(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

// Writes one byte for the type and then the contents, nested values in the same form. An array
// holding just true takes 11 bytes: its type, eight for the count, then type and value of the
// item. The type byte is the enumerator's number, so renumbering fnd::Value::Type would change the
// meaning of bytes already stored.
void encode(fnd::Bytes& out, const fnd::Value& v) {
    out.push_back(static_cast<std::uint8_t>(v.type()));
    switch (v.type()) {
    case fnd::Value::Type::Null:
        break;
    case fnd::Value::Type::Bool:
        out.push_back(v.asBool() ? 1 : 0);
        break;
    case fnd::Value::Type::Integer:
        putU64(out, static_cast<std::uint64_t>(v.asInt()));
        break;
    case fnd::Value::Type::Real:
    case fnd::Value::Type::Date: {
        // Dates and reals are both written as the bits of a double, which keeps them exact; the
        // type byte tells them apart.
        double d = v.isDate() ? v.asDate().seconds : v.asReal();
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putU64(out, bits);
        break;
    }
    case fnd::Value::Type::Text:
        putText(out, v.asText());
        break;
    case fnd::Value::Type::Data: {
        const auto& d = v.asData();
        putU64(out, d.size());
        out.insert(out.end(), d.begin(), d.end());
        break;
    }
    case fnd::Value::Type::Array:
        putU64(out, v.asArray().size());
        for (const auto& item : v.asArray())
            encode(out, item);
        break;
    case fnd::Value::Type::Dictionary:
        putU64(out, v.asDictionary().size());
        for (const auto& [key, item] : v.asDictionary()) {
            putText(out, key);
            encode(out, item);
        }
        break;
    }
}

struct Reader {
    const fnd::Bytes& in;
    size_t pos = 0;
    bool ok = true;
    // Checks that n more bytes are there before they are read. Once ok is false it stays so, and
    // later reads fail too. The remainder is compared instead of pos + n, which could overflow for
    // a huge length: with 10 bytes and pos at 8, need(8) sees 2 < 8 and fails.
    bool need(size_t n) {
        if (!ok || in.size() - pos < n)
            ok = false;
        return ok;
    }
    std::uint64_t u64() {
        if (!need(8))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(in[pos + i]) << (8 * i);
        pos += 8;
        return v;
    }
    std::string text() {
        auto n = u64();
        // If the length itself could not be read, n is 0, but need(0) still answers false because
        // ok is already false.
        if (!need(n))
            return {};
        std::string s(reinterpret_cast<const char*>(in.data() + pos), n);
        pos += n;
        return s;
    }
};

fnd::Value decode(Reader& r, int depth) {
    if (depth > 200 || !r.need(1))
        return {};
    auto type = static_cast<fnd::Value::Type>(r.in[r.pos++]);
    switch (type) {
    case fnd::Value::Type::Null:
        return {};
    case fnd::Value::Type::Bool:
        if (!r.need(1))
            return {};
        return fnd::Value(r.in[r.pos++] != 0);
    case fnd::Value::Type::Integer:
        // A number cut short comes back as 0 with r.ok false, so the value means something only
        // together with r.ok.
        return fnd::Value(static_cast<std::int64_t>(r.u64()));
    case fnd::Value::Type::Real:
    case fnd::Value::Type::Date: {
        std::uint64_t bits = r.u64();
        double d;
        std::memcpy(&d, &bits, 8);
        return type == fnd::Value::Type::Date ? fnd::Value(fnd::Date(d)) : fnd::Value(d);
    }
    case fnd::Value::Type::Text:
        return fnd::Value(r.text());
    case fnd::Value::Type::Data: {
        auto n = r.u64();
        if (!r.need(n))
            return {};
        fnd::Bytes b(r.in.begin() + r.pos, r.in.begin() + r.pos + n);
        r.pos += n;
        return fnd::Value(std::move(b));
    }
    case fnd::Value::Type::Array: {
        auto n = r.u64();
        fnd::Array a;
        for (std::uint64_t i = 0; i < n && r.ok; ++i)
            a.push_back(decode(r, depth + 1));
        return fnd::Value(std::move(a));
    }
    case fnd::Value::Type::Dictionary: {
        auto n = r.u64();
        fnd::Dictionary d;
        for (std::uint64_t i = 0; i < n && r.ok; ++i) {
            // Read in a statement of its own, since the order in which function arguments are
            // evaluated is not fixed and the key precedes its value in the bytes.
            auto key = r.text();
            d.set(key, decode(r, depth + 1));
        }
        return fnd::Value(std::move(d));
    }
    }
    // Each case above returns, so this is reached just for a type byte that names no known type.
    r.ok = false;
    return {};
}

class DefaultTransformer final : public ValueTransformer {
public:
    fnd::Bytes transformedValue(const fnd::Value& value) const override {
        fnd::Bytes out;
        encode(out, value);
        return out;
    }
    fnd::Value reverseTransformedValue(const fnd::Bytes& data) const override {
        Reader r{data};
        fnd::Value v = decode(r, 0);
        // A partly read value is dropped. The caller cannot tell failed reading from a stored
        // null, as both give a null value.
        return r.ok ? v : fnd::Value();
    }
};

} // namespace

void ValueTransformer::setValueTransformer(std::string name,
                                           std::shared_ptr<const ValueTransformer> transformer) {
    // A later transformer under the same name replaces the earlier one. The lock covers the map
    // alone, not the work of a transformer.
    std::lock_guard lock(registryMutex());
    registry()[std::move(name)] = std::move(transformer);
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformer(std::string_view name) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    // Returns shared ownership, so a transformer in use outlives its replacement in the registry.
    // Null for an unknown name.
    return it == registry().end() ? nullptr : it->second;
}

const ValueTransformer& ValueTransformer::defaultTransformer() {
    // One instance serves all callers; it has no state, and its methods work on local data.
    static const DefaultTransformer transformer;
    return transformer;
}

} // namespace store
