#include "Base/Model/ObjectMapping.h"

#include "Platform/Store/Object.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// The value as the attribute stores it, or nothing when the attribute cannot take it.
std::optional<fnd::Value> coerced(store::AttributeType type, const fnd::Value& value) {
    using store::AttributeType;
    if (value.isNull())
        return value;
    switch (type) {
    case AttributeType::String:
        if (value.isText())
            return value;
        break;
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
        if (value.isInteger())
            return value;
        if (value.isBool())
            return fnd::Value(value.asInt());
        if (value.isReal() && std::isfinite(value.asReal()) && value.asReal() == std::trunc(value.asReal()))
            return fnd::Value(value.asInt());
        break;
    case AttributeType::Bool:
        if (value.isNumber())
            return fnd::Value(value.asBool());
        break;
    case AttributeType::Float:
    case AttributeType::Double:
        if (value.isNumber())
            return fnd::Value(value.asReal());
        break;
    case AttributeType::Date:
        if (value.isDate())
            return value;
        break;
    case AttributeType::Binary:
        if (value.isData())
            return value;
        break;
    case AttributeType::Transformable:
        return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view ObjectMapperTarget::className() const {
    return object_.entity().name();
}

const store::Attribute* ObjectMapperTarget::attribute(std::string_view key) const {
    if (key != lastKey_ || !lastAttribute_) {
        lastAttribute_ = object_.entity().attribute(key);
        lastKey_ = key;
    }
    return lastAttribute_;
}

bool ObjectMapperTarget::hasProperty(std::string_view key) const {
    return attribute(key) || object_.entity().relationship(key);
}

bool ObjectMapperTarget::setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) {
    if (const auto* attribute = this->attribute(key)) {
        auto stored = coerced(attribute->type, value);
        if (!stored) {
            failure = fmt::format("{} is not a valid value for the {} attribute", value.description(),
                                  store::attributeTypeName(attribute->type));
            return false;
        }
        return object_.setValue(key, *stored, &failure);
    }
    return object_.setValue(key, value, &failure);
}

bool mapJSON(const fnd::Value& json, store::Object& object, const MapperOptionTable* options,
             unsigned version, std::optional<HVError>* error) {
    ObjectMapperTarget target(object);
    return mapper::mapToObject(json, target, options, version, error);
}
