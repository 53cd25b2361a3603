// The key mapper: copies the scalar members of a JSON object onto the same-named properties of an object,
// with per-key options to rename, skip, transform and expand image references.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Forward.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the mapper writes into: properties by name.
class MapperTarget {
public:
    virtual ~MapperTarget() = default;
    virtual std::string_view className() const = 0;
    virtual bool hasProperty(std::string_view key) const = 0;
    // Sets the property (a null value clears it). A value the property cannot take is refused: false, with
    // the reason in `failure`.
    virtual bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) = 0;

    enum class SetResult { NoProperty, Set, Refused };
    // hasProperty, then setValueForKey when it has: targets that find a property once for both override it.
    virtual SetResult setValueIfProperty(std::string_view key, const fnd::Value& value, std::string& failure) {
        if (!hasProperty(key))
            return SetResult::NoProperty;
        return setValueForKey(key, value, failure) ? SetResult::Set : SetResult::Refused;
    }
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

// JSON key -> options. Keys without an entry map to the property of the same name, value as it is. Tables
// hold a handful of keys and are asked about every member of every object, so they are searched in place,
// most keys being turned away by their length alone.
// A class's table is built once and never destroyed (`static const MapperOptionTable& options = *new ...`):
// an import still running on its own thread when the program exits reads it.
class MapperOptionTable {
public:
    MapperOptionTable() = default;
    MapperOptionTable(std::initializer_list<std::pair<std::string, MapperOptions>> entries);
    const MapperOptions* find(std::string_view key) const;
    void set(std::string key, MapperOptions options);

private:
    static std::uint64_t lengthBit(std::size_t length) {
        return std::uint64_t(1) << std::min<std::size_t>(length, 63);
    }

    std::vector<std::pair<std::string, MapperOptions>> entries_;
    std::uint64_t lengths_ = 0; // a bit for each key length (63 and more share one)
};

// Option tables built once per API version, on first use, also when two threads ask at once; a table holds
// its transformers (a date transformer is made for the table's version).
class VersionedOptionTables {
public:
    using Builder = MapperOptionTable (*)(unsigned version);
    explicit VersionedOptionTables(Builder builder) : builder_(builder) {}
    const MapperOptionTable& forVersion(unsigned version);

private:
    // Every parsed object asks for its table: the versions in use are answered without a lock.
    static constexpr unsigned quickVersions = 8;

    Builder builder_;
    std::mutex mutex_;
    std::array<std::atomic<const MapperOptionTable*>, quickVersions> quick_{};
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
