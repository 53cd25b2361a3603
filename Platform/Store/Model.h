// The description of what a store holds: entities with parents, typed attributes and relationships.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class Object;
class Model;

// Looks names up by string_view without building a string per lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>()(name);
    }
};
template <typename T> using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// Property names to indices, probed on every keyed access: a flat table at most half full, each slot with its
// name's hash, so that a lookup is one hash and usually one comparison.
class NameIndex {
public:
    // False when the name is there already.
    bool add(std::string_view name, int value);
    // -1 when the name is not there.
    int find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) >= 0; }

private:
    struct Slot {
        std::string name;
        std::uint64_t hash = 0;
        int value = -1; // -1: free
    };
    static std::uint64_t hash(std::string_view name);
    std::vector<Slot> slots_; // a power of two long, or empty
    std::size_t size_ = 0;
};

enum class AttributeType : std::uint8_t {
    String,
    Int16,
    Int32,
    Int64,
    Bool,
    Float,
    Double,
    Date,
    Binary,
    Transformable
};

std::string_view attributeTypeName(AttributeType type);
bool isNumericType(AttributeType type);

struct Attribute {
    std::string name;
    AttributeType type = AttributeType::String;
    bool optional = true;
    // Not stored: lives only on the instance.
    bool transient = false;
    fnd::Value defaultValue;
    // Transformable only: name in the transformer registry; empty means the built-in value encoding.
    std::string transformerName;
    // Int16 read through an unsigned scalar accessor.
    bool unsignedAccessor = false;
};

enum class DeleteRule : std::uint8_t { Nullify, Cascade, Deny, NoAction };

struct Relationship {
    std::string name;
    std::string destinationName;
    std::string inverseName;
    bool toMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
    bool transient = false;

    // Resolved when the model is finished.
    const class Entity* destination = nullptr;
    const Relationship* inverse = nullptr;
    const class Entity* owner = nullptr; // the entity that declares it (inherited copies keep it)
    int index = -1;                      // in the entity's relationships()
    int toManySlot = -1;                 // among the entity's to-many relationships; -1 for a to-one
};

class Entity {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    const std::string& name() const { return name_; }
    const std::string& parentName() const { return parentName_; }
    const Entity* parent() const { return parent_; }
    // The top of the inheritance chain; all entities below it share its table.
    const Entity* root() const { return root_; }
    const std::vector<const Entity*>& subentities() const { return subentities_; }
    bool isKindOf(const Entity* other) const;
    bool isAbstract() const { return abstract_; }
    int index() const { return index_; }
    const Model* model() const { return model_; }

    // Inherited first, then the entity's own.
    const std::vector<Attribute>& attributes() const { return attributes_; }
    const std::vector<Relationship>& relationships() const { return relationships_; }
    int attributeIndex(std::string_view name) const;
    int relationshipIndex(std::string_view name) const;
    const Attribute* attribute(std::string_view name) const;
    const Relationship* relationship(std::string_view name) const;
    // How many of relationships() are to-many.
    int toManyCount() const { return toManyCount_; }

    // Keys whose change also changes `key` for observers ("idValue" depends on "id").
    const std::vector<std::string>& keysAffecting(std::string_view key) const;
    // Ordered indexes the store keeps on the entity's table, each over attributes or to-one relationships
    // (the entity's own and inherited ones), for fetches that filter and sort by their first keys.
    const std::vector<std::vector<std::string>>& indexes() const { return indexes_; }
    // Text attributes the store indexes by their folded three-letter runs, so that a "CONTAINS[cd]" search
    // on them reads the index rather than every row.
    const std::vector<std::string>& textIndexes() const { return textIndexes_; }
    // A text index that holds only the rows whose to-one `relationship` leads to a row with the boolean
    // `flag` set: a search that asks for both reads the few entries of those rows, not the entries of every
    // row that holds its text.
    struct NarrowedTextIndex {
        std::string key;
        std::string relationship;
        std::string flag;
    };
    const std::vector<NarrowedTextIndex>& narrowedTextIndexes() const { return narrowedTextIndexes_; }

    std::shared_ptr<Object> makeInstance() const;
    // Whether its instances' class keeps Object::setValue (no hand-written setter runs for a key): a value
    // for an attribute found by index may then go straight to Object::setAttributeAt.
    bool keepsObjectSetValue() const { return keepsObjectSetValue_; }

private:
    friend class Model;
    friend class EntityBuilder;
    std::string name_;
    std::string parentName_;
    bool abstract_ = false;
    int index_ = -1;
    const Model* model_ = nullptr;
    const Entity* parent_ = nullptr;
    const Entity* root_ = nullptr;
    std::vector<const Entity*> subentities_;
    std::vector<Attribute> ownAttributes_;
    std::vector<Relationship> ownRelationships_;
    std::vector<Attribute> attributes_;
    std::vector<Relationship> relationships_;
    int toManyCount_ = 0;
    NameIndex attributeIndex_;
    NameIndex relationshipIndex_;
    std::map<std::string, std::vector<std::string>, std::less<>> affecting_;
    std::vector<std::vector<std::string>> indexes_;
    std::vector<std::string> textIndexes_;
    std::vector<NarrowedTextIndex> narrowedTextIndexes_;
    Factory factory_;
    bool keepsObjectSetValue_ = false;
};

// Fluent description of one entity while the model is being built.
class EntityBuilder {
public:
    EntityBuilder& parent(std::string name);
    EntityBuilder& abstract(bool value = true);
    EntityBuilder& attribute(std::string name, AttributeType type, fnd::Value defaultValue = {});
    EntityBuilder& attribute(Attribute attribute);
    EntityBuilder& transformable(std::string name, std::string transformerName = {});
    EntityBuilder& toOne(std::string name, std::string destination, std::string inverse,
                         DeleteRule rule = DeleteRule::Nullify);
    EntityBuilder& toMany(std::string name, std::string destination, std::string inverse,
                          DeleteRule rule = DeleteRule::Nullify);
    EntityBuilder& relationship(Relationship relationship);
    // Observers of `key` are also told when `source` changes.
    EntityBuilder& affectedBy(std::string key, std::string source);
    EntityBuilder& index(std::vector<std::string> keys);
    EntityBuilder& textIndex(std::vector<std::string> keys);
    // The text of `key` indexed for the rows whose `relationship` leads to a row with `flag` set only.
    EntityBuilder& textIndex(std::string key, std::string relationship, std::string flag);
    // keepsObjectSetValue: the class the factory makes does not override Object::setValue.
    EntityBuilder& factory(Entity::Factory factory, bool keepsObjectSetValue = false);

private:
    friend class Model;
    explicit EntityBuilder(Entity* entity) : entity_(entity) {}
    Entity* entity_;
};

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Adds (or returns, to extend) the entity of that name. Only before finish().
    EntityBuilder entity(std::string name);
    // Installs the class of an entity (generated code calls this); allowed before and after finish().
    bool setFactory(std::string_view entityName, Entity::Factory factory);
    void setAffectedBy(std::string_view entityName, std::string key, std::string source);

    // Resolves parents and inverses; false with a message when the model does not hold together.
    bool finish(std::string* error = nullptr);
    bool isFinished() const { return finished_; }

    const Entity* entityNamed(std::string_view name) const;
    const std::vector<std::unique_ptr<Entity>>& entities() const { return entities_; }

    // Oldest first; the store records them so that an old store can be recognised before it is opened.
    const std::vector<std::string>& versionIdentifiers() const { return versionIdentifiers_; }
    void setVersionIdentifiers(std::vector<std::string> identifiers) {
        versionIdentifiers_ = std::move(identifiers);
    }

private:
    std::vector<std::unique_ptr<Entity>> entities_;
    NameMap<Entity*> byName_;
    // The same names to positions in entities_, for entityNamed (asked on every insert).
    NameIndex entityIndex_;
    std::vector<std::string> versionIdentifiers_;
    bool finished_ = false;
};

// Turns the value of a transformable attribute into bytes for the store and back.
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual fnd::Bytes transformedValue(const fnd::Value& value) const = 0;
    virtual fnd::Value reverseTransformedValue(const fnd::Bytes& data) const = 0;

    // Process-wide registry by name; registering under a taken name replaces the transformer.
    static void setValueTransformer(std::string name, std::shared_ptr<const ValueTransformer> transformer);
    static std::shared_ptr<const ValueTransformer> valueTransformer(std::string_view name);
    // The encoding used when an attribute names no transformer: every fnd::Value round-trips.
    static const ValueTransformer& defaultTransformer();
};

} // namespace store
