/*
 * Copies the scalar members of a JSON object to properties, steered by per-key options. Each
 * member is looked up in the option table, may be transformed, renamed or expanded as an image,
 * and ends in setProperty, which turns a refusal by the target into an error. Option tables are
 * built per version and shared between threads.
 */
#include "Base/Model/KeyMapper.h"

#include "Base/Core/URLParams.h"
#include "Platform/Foundation/Value.h"

#include "Platform/Foundation/JSONErrorLocation.h"

#include <fmt/format.h>

MapperOptionTable::MapperOptionTable(std::initializer_list<std::pair<std::string, MapperOptions>> entries) {
    for (const auto& [key, options] : entries)
        if (!find(key)) { // the first of a repeated key holds
            entries_.emplace_back(key, options);
            lengths_ |= lengthBit(key.size());
        }
}

const MapperOptions* MapperOptionTable::find(std::string_view key) const {
    // Rejects a key whose length no entry has. With "id" and "name" stored, bits 2 and 4 are set,
    // so "sort" goes on to the loop while "title" (bit 5) returns here.
    if (!(lengths_ & lengthBit(key.size())))
        return nullptr;
    // Most keys of a length are told apart by their first letter, without a call to compare the rest.
    for (const auto& [name, options] : entries_)
        if (name.size() == key.size() && (key.empty() || name[0] == key[0]) && name == key)
            return &options;
    return nullptr;
}

void MapperOptionTable::set(std::string key, MapperOptions options) {
    for (auto& [name, existing] : entries_)
        if (name == key) {
            existing = std::move(options);
            return;
        }
    // Without its length bit, find would turn the new key away before looking at the entries.
    lengths_ |= lengthBit(key.size());
    entries_.emplace_back(std::move(key), std::move(options));
}

const MapperOptionTable& VersionedOptionTables::forVersion(unsigned version) {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished table.
    if (version < quickVersions)
        if (const MapperOptionTable* table = quick_[version].load(std::memory_order_acquire))
            return *table;
    std::lock_guard lock(mutex_);
    // The map owns each table through a pointer, so references already handed out stay valid when
    // it grows. A thread that waited for the lock finds the table filled and does not build it
    // again.
    auto& table = tables_[version];
    if (!table)
        table = std::make_unique<MapperOptionTable>(builder_(version));
    if (version < quickVersions)
        quick_[version].store(table.get(), std::memory_order_release);
    return *table;
}

namespace mapper {

std::string transformedValueForVariableRatioImageWithValue(std::string_view value, unsigned version) {
    std::string result;
    std::size_t start = 0;
    for (;;) {
        auto end = value.find(',', start);
        auto part = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // One reference can yield several URLs, and order is kept: if "a" gives a1 and a2 and "b"
        // gives b1, "a,b" becomes "a1,a2,b1".
        for (const auto& url : urlsFromParamsWithVersion(part, version)) {
            if (!result.empty())
                result += ',';
            result += url;
        }
        if (end == std::string_view::npos)
            return result;
        start = end + 1;
    }
}

bool setProperty(MapperTarget& target, std::string_view key, const fnd::Value& value,
                 std::optional<HVError>* error) {
    static const fnd::Value null;
    const fnd::Value& stored = (value.isText() && value.asText().empty()) ? null : value;
    std::string failure;
    // Only a refusal is an error; a key the target has no property for passes, so extra JSON
    // members do not stop an import.
    if (target.setValueIfProperty(key, stored, failure) != MapperTarget::SetResult::Refused)
        return true;
    if (error)
        // The value stands as it is (a text without quotes, anything else as its JSON), cut after 2 KB.
        *error = HVError::errorWithCode(
            110, fmt::format("cannot map {} to key {} of object {}\nexception : {}",
                             value.isText() ? fnd::excerptAround(value.asText(), 0) : fnd::excerptOfValue(value),
                             key, target.className(), failure));
    return false;
}

namespace {

bool mapMember(MapperTarget& target, std::string_view key, const fnd::Value& raw,
               const MapperOptionTable* options, unsigned version, std::optional<HVError>* error) {
    // Arrays and dictionaries are passed over as a success, whatever their options say; callers
    // must read them separately.
    if (raw.isArray() || raw.isDictionary())
        return true;
    const MapperOptions* option = options ? options->find(key) : nullptr;
    if (!option)
        return setProperty(target, key, raw, error);
    fnd::Value value = option->valueTransformer ? option->valueTransformer->transformedValue(raw) : raw;
    std::string_view property = option->newKey.empty() ? key : std::string_view(option->newKey);
    if (option->ignoreKey)
        return true;
    // Expansion follows the transformer, so it works on the transformed value, and only when that
    // is text.
    if (option->imageVariableRatio && value.isText())
        value = fnd::Value(transformedValueForVariableRatioImageWithValue(value.asText(), version));
    return setProperty(target, property, value, error);
}

} // namespace

bool mapToObject(const fnd::Value& json, MapperTarget& target, std::string_view key,
                 const MapperOptionTable* options, unsigned version, std::optional<HVError>* error) {
    const fnd::Value* found = json.find(key);
    // A missing key is a success and leaves the property as it was, unlike a null value, which
    // clears it.
    return !found || mapMember(target, key, *found, options, version, error);
}

bool mapToObject(const fnd::Value& json, MapperTarget& target, const MapperOptionTable* options,
                 unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return true;
    for (const auto& [key, value] : json.asDictionary())
        if (!mapMember(target, key, value, options, version, error))
            return false;
    return true;
}

} // namespace mapper
