#include "Base/Model/ObjectMapping.h"

#include "Platform/Foundation/JSONErrorLocation.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// The value as the attribute stores it: the value itself, or `converted` once filled; null when the
// attribute cannot take it. Texts are passed on as they are, not copied.
const fnd::Value* coerced(store::AttributeType type, const fnd::Value& value, fnd::Value& converted) {
    using store::AttributeType;
    if (value.isNull())
        return &value;
    switch (type) {
    case AttributeType::String:
        if (value.isText())
            return &value;
        break;
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
        if (value.isInteger())
            return &value;
        // A whole real within the 64-bit range; the attribute refuses what lies beyond its own range.
        if (value.isBool() || (value.isReal() && std::isfinite(value.asReal()) &&
                               value.asReal() == std::trunc(value.asReal()) &&
                               value.asReal() >= -9223372036854775808.0 &&
                               value.asReal() < 9223372036854775808.0)) {
            converted = fnd::Value(value.asInt());
            return &converted;
        }
        break;
    case AttributeType::Bool:
        if (value.isNumber()) {
            converted = fnd::Value(value.asBool());
            return &converted;
        }
        break;
    case AttributeType::Float:
    case AttributeType::Double:
        if (value.isNumber()) {
            converted = fnd::Value(value.asReal());
            return &converted;
        }
        break;
    case AttributeType::Date:
        if (value.isDate())
            return &value;
        break;
    case AttributeType::Binary:
        if (value.isData())
            return &value;
        break;
    case AttributeType::Transformable:
        return &value;
    }
    return nullptr;
}

// Identifiers and versions count up from 0: a negative one is out of their range, like a number too large.
bool isCountingAttribute(const store::Attribute& attribute) {
    using store::AttributeType;
    if (attribute.type != AttributeType::Int16 && attribute.type != AttributeType::Int32 &&
        attribute.type != AttributeType::Int64)
        return false;
    return attribute.name == "id" || attribute.name == "version" || attribute.name == "modulesVersion";
}

} // namespace

std::string_view ObjectMapperTarget::className() const {
    return object_.entity().name();
}

namespace {

// The attribute indexes (-1: none) of the keys met, in order, on the last objects of each entity mapped on
// this thread. Objects of one kind come with their keys in one order, so the next object's keys are found
// by position instead of a lookup by name. An index is trusted only when its attribute has the key's name,
// so an entry gone stale is only a miss.
std::vector<int>& keySequence(const store::Entity& entity) {
    thread_local std::unordered_map<const store::Entity*, std::vector<int>> sequences;
    return sequences[&entity];
}

// Whether an attribute has the key's name: property names are short, so eight bytes at a time in place of
// a call into the C library for each key of each object.
bool sameName(const std::string& name, std::string_view key) {
    if (name.size() != key.size())
        return false;
    const char* a = name.data();
    const char* b = key.data();
    std::size_t n = key.size();
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; n; ++a, ++b, --n)
        if (*a != *b)
            return false;
    return true;
}

} // namespace

const store::Attribute* ObjectMapperTarget::attribute(std::string_view key) const {
    // A caller that asks about a key and then sets it passes the same characters in memory.
    if (lastAttribute_ && key.data() == lastKey_.data() && key.size() == lastKey_.size())
        return lastAttribute_;
    lastKey_ = key;
    const store::Entity& entity = object_.entity();
    const auto& attributes = entity.attributes();
    if (!sequence_)
        sequence_ = &keySequence(entity);
    const store::Attribute* found = nullptr;
    if (position_ < sequence_->size()) {
        const int i = (*sequence_)[position_];
        if (i >= 0 && std::size_t(i) < attributes.size() && sameName(attributes[std::size_t(i)].name, key))
            found = &attributes[std::size_t(i)];
    }
    if (!found) {
        found = entity.attribute(key);
        const int i = found ? int(found - attributes.data()) : -1;
        if (position_ < sequence_->size())
            (*sequence_)[position_] = i;
        else
            sequence_->push_back(i);
    }
    ++position_;
    lastAttribute_ = found;
    return found;
}

bool ObjectMapperTarget::hasProperty(std::string_view key) const {
    return attribute(key) || object_.entity().relationship(key);
}

bool ObjectMapperTarget::setAttribute(const store::Attribute& attribute, std::string_view key,
                                      const fnd::Value& value, std::string& failure) {
    fnd::Value converted;
    const fnd::Value* stored = coerced(attribute.type, value, converted);
    // The names are compared only for the rare negative number.
    if (!stored || (stored->isNumber() && stored->asReal() < 0 && isCountingAttribute(attribute))) {
        failure = fmt::format("{} is not a valid value for the {} attribute", fnd::excerptOfValue(value),
                              store::attributeTypeName(attribute.type));
        return false;
    }
    const int index = static_cast<int>(&attribute - object_.entity().attributes().data());
    // An update that lists a stored object again mostly brings what it holds: an equal value leaves the
    // object unchanged, so that the save writes only what differs and computes no derived key again. A new
    // object takes every value, defaults included, so that its save computes them all.
    if (!object_.isInserted()) {
        const fnd::Value& current = object_.attributeAt(index);
        if (current.type() == stored->type() && current == *stored)
            return true;
    }
    // With no hand-written setter to run, the value goes straight to its attribute: the mapping sets some
    // 1.5 million values in an x100 import.
    if (object_.entity().keepsObjectSetValue())
        return object_.setAttributeAt(
            index, stored == &converted ? std::move(converted) : fnd::Value(*stored), &failure);
    return object_.setValueAt(
        index, key, stored == &converted ? store::Any(std::move(converted)) : store::Any(*stored), &failure);
}

bool ObjectMapperTarget::setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) {
    if (const auto* attribute = this->attribute(key))
        return setAttribute(*attribute, key, value, failure);
    return object_.setValue(key, value, &failure);
}

MapperTarget::SetResult ObjectMapperTarget::setValueIfProperty(std::string_view key, const fnd::Value& value,
                                                               std::string& failure) {
    if (const auto* attribute = this->attribute(key))
        return setAttribute(*attribute, key, value, failure) ? SetResult::Set : SetResult::Refused;
    if (!object_.entity().relationship(key))
        return SetResult::NoProperty;
    return object_.setValue(key, value, &failure) ? SetResult::Set : SetResult::Refused;
}

MapperTarget::SetResult ObjectMapperTarget::setAttributeIfPresent(std::string_view key, const fnd::Value& value,
                                                                  std::string& failure) {
    const auto* attribute = this->attribute(key);
    if (!attribute)
        return SetResult::NoProperty;
    return setAttribute(*attribute, key, value, failure) ? SetResult::Set : SetResult::Refused;
}

bool mapJSON(const fnd::Value& json, store::Object& object, const MapperOptionTable* options,
             unsigned version, std::optional<HVError>* error) {
    ObjectMapperTarget target(object);
    return mapper::mapToObject(json, target, options, version, error);
}
