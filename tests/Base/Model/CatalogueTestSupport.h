// Look-ups of catalogue objects for the model's tests.
#pragma once

#include "ModelTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace catalogue_test {

// The object of that entity and identifier in the context (unsaved changes included), or none.
template <class T> std::shared_ptr<T> find(store::Context& context, std::int64_t id) {
    for (auto& object : context.fetch(store::FetchRequest(std::string(T::entityName()))))
        if (object->attributeValue("id").asInt() == id)
            return std::static_pointer_cast<T>(object);
    return nullptr;
}

// The identifiers of the objects, sorted.
template <class T> std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<T>>& objects) {
    std::vector<std::int32_t> out;
    for (const auto& object : objects)
        out.push_back(object->idValue());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace catalogue_test
