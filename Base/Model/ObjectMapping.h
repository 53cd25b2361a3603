// The key mapper on stored objects: the attributes of the entity are the properties, and a value of the
// wrong type for its attribute is refused (numbers fill booleans, integers fill reals).
#pragma once

#include "Base/Model/KeyMapper.h"

#include <optional>
#include <string>
#include <vector>

namespace store {
class Object;
struct Attribute;
} // namespace store

class ObjectMapperTarget final : public MapperTarget {
public:
    explicit ObjectMapperTarget(store::Object& object) : object_(object) {}
    std::string_view className() const override;
    bool hasProperty(std::string_view key) const override;
    bool hasAttribute(std::string_view key) const { return attribute(key); }
    bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) override;
    SetResult setValueIfProperty(std::string_view key, const fnd::Value& value, std::string& failure) override;
    // The same for attributes only: relationships are no properties then.
    SetResult setAttributeIfPresent(std::string_view key, const fnd::Value& value, std::string& failure);

private:
    // The attribute of a key; the mapper asks about a key and then sets it, so the last answer is kept.
    const store::Attribute* attribute(std::string_view key) const;
    bool setAttribute(const store::Attribute& attribute, std::string_view key, const fnd::Value& value,
                      std::string& failure);

    store::Object& object_;
    mutable const store::Attribute* lastAttribute_ = nullptr;
    mutable std::string_view lastKey_; // the key lastAttribute_ was found for; alive while the mapper runs
    // Where this object's keys stand in the order met on the last objects of its entity (see attribute()).
    mutable std::vector<int>* sequence_ = nullptr;
    mutable std::size_t position_ = 0;
};

// Maps the scalar members of a JSON object onto a stored object.
bool mapJSON(const fnd::Value& json, store::Object& object, const MapperOptionTable* options,
             unsigned version, std::optional<HVError>* error);
