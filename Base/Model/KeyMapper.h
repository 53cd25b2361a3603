// The key mapper: copies the scalar members of a JSON object onto the same-named properties of an object,
// with per-key options to rename, skip, transform and expand image references.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// What the mapper writes into: properties by name.
class MapperTarget {
public:
    virtual ~MapperTarget() = default;
    virtual std::string_view className() const = 0;
    virtual bool hasProperty(std::string_view key) const = 0;
    // Sets the property (a null value clears it). A value the property cannot take is refused: false, with
    // the reason in `failure`.
    virtual bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) = 0;
};

struct MapperOptions {
    std::shared_ptr<const ValueTransformer> valueTransformer; // kMapperOptionValueTransformer
    std::string newKey;                                       // kMapperOptionNewKey
    bool ignoreKey = false;                                   // kMapperOptionIgnoreKey
    bool imageVariableRatio = false;                          // kMapperOptionImageVariableRatio

    static MapperOptions transformer(std::shared_ptr<const ValueTransformer> t, std::string key = {}) {
        return {std::move(t), std::move(key), false, false};
    }
    static MapperOptions renamed(std::string key) { return {nullptr, std::move(key), false, false}; }
    static MapperOptions ignored() { return {nullptr, {}, true, false}; }
    static MapperOptions image(std::string key = {}) { return {nullptr, std::move(key), false, true}; }
};

// JSON key -> options. Keys without an entry map to the property of the same name, value as it is.
class MapperOptionTable {
public:
    MapperOptionTable() = default;
    MapperOptionTable(std::initializer_list<std::pair<std::string, MapperOptions>> entries);
    const MapperOptions* find(std::string_view key) const;
    void set(std::string key, MapperOptions options);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, MapperOptions, Hash, std::equal_to<>> entries_;
};

// Option tables built once per API version, on first use, also when two threads ask at once; a table holds
// its transformers (a date transformer is made for the table's version).
class VersionedOptionTables {
public:
    using Builder = MapperOptionTable (*)(unsigned version);
    explicit VersionedOptionTables(Builder builder) : builder_(builder) {}
    const MapperOptionTable& forVersion(unsigned version);

private:
    Builder builder_;
    std::mutex mutex_;
    std::unordered_map<unsigned, std::unique_ptr<MapperOptionTable>> tables_;
};

namespace mapper {

// Maps every member of a JSON object, in order; stops at the first that fails.
bool mapToObject(const fnd::Value& json, MapperTarget& target, const MapperOptionTable* options,
                 unsigned version, std::optional<HVError>* error);
// Maps one member.
bool mapToObject(const fnd::Value& json, MapperTarget& target, std::string_view key,
                 const MapperOptionTable* options, unsigned version, std::optional<HVError>* error);
// Sets one property: unknown properties succeed untouched; "" and null clear it.
bool setProperty(MapperTarget& target, std::string_view key, const fnd::Value& value,
                 std::optional<HVError>* error);

// Expands a comma-separated list of image references to the comma-separated URLs of this device's variants.
std::string transformedValueForVariableRatioImageWithValue(std::string_view value, unsigned version);

} // namespace mapper
