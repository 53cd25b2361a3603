// What a key yields on a stored object: an attribute value, a related object, or a collection of either.
#pragma once

#include "Platform/Foundation/Value.h"

#include <memory>
#include <variant>
#include <vector>

namespace store {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

class Any {
public:
    enum class Kind { Value, Object, List };

    Any() = default;
    Any(fnd::Value value) : data_(std::move(value)) {}
    Any(ObjectPtr object) : data_(std::move(object)) {}
    template <typename T>
    requires std::derived_from<T, Object> Any(std::shared_ptr<T> object)
        : data_(ObjectPtr(std::move(object))) {}
    Any(std::vector<Any> list) : data_(std::make_shared<const std::vector<Any>>(std::move(list))) {}
    template <typename T>
    requires std::constructible_from<fnd::Value, T> &&
        (!std::same_as<std::decay_t<T>, fnd::Value>)Any(T&& value)
        : data_(fnd::Value(std::forward<T>(value))) {}

    template <typename T> static Any list(const std::vector<T>& items) {
        std::vector<Any> out;
        out.reserve(items.size());
        for (const auto& item : items)
            out.emplace_back(item);
        return Any(std::move(out));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isValue() const { return kind() == Kind::Value; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isList() const { return kind() == Kind::List; }
    // A null value or no object.
    bool isNull() const;

    // Fallbacks when the kind differs: a null value, no object, an empty list.
    const fnd::Value& value() const;
    const ObjectPtr& object() const;
    const std::vector<Any>& list() const;

    // Values by value, objects by identity, lists element by element.
    friend bool operator==(const Any& a, const Any& b);

private:
    std::variant<fnd::Value, ObjectPtr, std::shared_ptr<const std::vector<Any>>> data_;
};

} // namespace store
