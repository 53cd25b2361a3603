// The delta-list convention of module JSON: a collection object {"delete": [ids], "list": [objects]} updates
// the objects a module owns in that collection; what it does not name stays as it is.
#pragma once

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Identifier forms: a 32-bit integer under "id", or a text under "_id". JSON values match as they come, so
// a text never matches an integer identifier and the reverse.
struct IntegerIdentifier {
    using Key = std::int64_t;
    static std::optional<Key> fromJSON(const fnd::Value& value) {
        if (value.isInteger() || value.isBool())
            return value.asInt();
        return std::nullopt;
    }
    static std::optional<Key> fromStored(const fnd::Value& value) { return fromJSON(value); }
};

struct TextIdentifier {
    using Key = std::string;
    static std::optional<Key> fromJSON(const fnd::Value& value) {
        if (value.isText())
            return std::string(value.asText());
        return std::nullopt;
    }
    static std::optional<Key> fromStored(const fnd::Value& value) { return fromJSON(value); }
};

inline std::string keyText(std::int64_t key) {
    return std::to_string(key);
}
inline std::string keyText(const std::string& key) {
    return key;
}

template <class Object, class Identifier> struct DeltaList {
    using Key = typename Identifier::Key;
    using Lookup = std::unordered_map<Key, std::shared_ptr<Object>>;

    // The JSON member that holds an element's identifier ("id" or "_id").
    std::string identifierKey = "id";
    // The stored identifier of an object.
    std::function<fnd::Value(const Object&)> storedIdentifier;
    // A new object of the collection's entity, added to the module's relationship.
    std::function<std::shared_ptr<Object>()> create;
    // Removes the object from the module's relationship and deletes it from its context.
    std::function<void(const std::shared_ptr<Object>&)> remove;
    // Fills an object (new or stored) from its element.
    std::function<bool(const std::shared_ptr<Object>&, const fnd::Value& element,
                       std::optional<HVError>* error)>
        parse;

    Lookup lookupOf(const std::vector<std::shared_ptr<Object>>& owned) const {
        // An update reads the identifier of every stored object: their values are read together.
        if (!owned.empty() && owned.front()->context())
            owned.front()->context()->fireFaults(owned);
        Lookup lookup;
        lookup.reserve(owned.size());
        for (const auto& object : owned)
            if (auto key = Identifier::fromStored(storedIdentifier(*object)))
                lookup.emplace(*key, object);
        return lookup;
    }

    // The stored objects of the lookup that the collection's list names again, in the list's order.
    std::vector<std::shared_ptr<Object>> listedAgain(const fnd::Value& collection,
                                                     const Lookup& lookup) const {
        std::vector<std::shared_ptr<Object>> listed;
        for (const auto& element : collection["list"].asArray())
            if (auto key =
                    element.isDictionary() ? Identifier::fromJSON(element[identifierKey]) : std::nullopt)
                if (auto found = lookup.find(*key); found != lookup.end())
                    listed.push_back(found->second);
        return listed;
    }

    // What a list that names an identifier twice does. By default it is refused before anything changes (it
    // would make two objects of one); when set, the object the first element made or found is parsed again
    // with each later one, so the collection keeps one object per identifier and the last element wins.
    bool repeatsUpdateOneObject = false;

    // Applies "delete" then "list" of a collection object, with a lookup of the owned objects (which the
    // caller may keep using, for categories). Fails at the first element that fails to parse.
    bool apply(const fnd::Value& collection, Lookup& lookup, std::optional<HVError>* error) const {
        const fnd::Array& list = collection["list"].asArray();
        // Each element's identifier, read once for both passes.
        std::vector<std::optional<Key>> keys(list.size());
        std::unordered_set<Key> listed;
        listed.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].isDictionary())
                continue;
            keys[i] = Identifier::fromJSON(list[i][identifierKey]);
            if (keys[i] && !listed.insert(*keys[i]).second && !repeatsUpdateOneObject) {
                if (error)
                    *error = HVError::errorWithCode(110, std::string(Object::entityName()) + " " +
                                                             keyText(*keys[i]) + " is listed twice");
                return false;
            }
        }
        for (const auto& id : collection["delete"].asArray()) {
            auto key = Identifier::fromJSON(id);
            if (!key)
                continue;
            auto found = lookup.find(*key);
            if (found == lookup.end())
                continue;
            auto object = found->second;
            lookup.erase(found);
            remove(object);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].isDictionary())
                continue;
            std::shared_ptr<Object> object;
            if (keys[i]) {
                if (auto found = lookup.find(*keys[i]); found != lookup.end())
                    object = found->second;
            }
            if (!object) {
                object = create();
                if (keys[i] && repeatsUpdateOneObject)
                    lookup.emplace(*keys[i], object);
            }
            if (!parse(object, list[i], error))
                return false;
        }
        return true;
    }
};
