// Lists of stored objects seen as their entity's class.
#pragma once

#include <memory>
#include <vector>

namespace store {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// The objects as `T`, which the caller knows them to be.
template <typename T> std::vector<std::shared_ptr<T>> objectsAs(std::vector<ObjectPtr> objects) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(objects.size());
    for (auto& object : objects)
        out.push_back(std::static_pointer_cast<T>(std::move(object)));
    return out;
}

} // namespace store
