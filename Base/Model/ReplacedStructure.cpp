#include "Base/Model/ReplacedStructure.h"

#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Deletes the objects of the entity that hang from nothing (`owner` is nil) and that `unused` lets go.
std::size_t deleteDetached(store::Context& context, const std::string& entity, const char* owner,
                           const std::function<bool(const store::ObjectPtr&)>& unused) {
    if (!context.entity(entity))
        return 0;
    store::FetchRequest request{entity};
    request.predicate = store::Predicate::format("%K == nil", owner);
    std::string error;
    std::size_t deleted = 0;
    const auto objects = context.fetch(request, &error);
    // Both the test and the deletion go through the objects' to-many relationships: read together.
    for (const auto& relationship : context.entity(entity)->relationships())
        if (relationship.toMany)
            context.loadToMany(objects, relationship.name);
    for (const auto& object : objects)
        if (!object->isDeleted() && unused(object)) {
            context.deleteObject(object);
            ++deleted;
        }
    return deleted;
}

bool noneOf(const store::ObjectPtr& object, std::initializer_list<const char*> toMany) {
    return std::all_of(toMany.begin(), toMany.end(),
                       [&](const char* key) { return object->toMany(key).empty(); });
}

} // namespace

std::size_t deleteReplacedStructure(store::Context& context) {
    std::size_t deleted = 0;
    // Fields first (their files go with them), so that the descriptions they held are free below. A field a
    // visitor's note points at stays.
    deleted += deleteDetached(context, "HVField", "parent",
                              [](const store::ObjectPtr& field) { return noneOf(field, {"notes"}); });
    deleted += deleteDetached(context, "HVFieldFile", "field", [](const store::ObjectPtr&) { return true; });
    deleted += deleteDetached(context, "HVComment", "parent", [](const store::ObjectPtr&) { return true; });
    deleted += deleteDetached(context, "HVEntitySortingMode", "module",
                              [](const store::ObjectPtr& mode) { return noneOf(mode, {"category"}); });
    // A section goes with its descriptions, once none of them is held by a field, category, filter or mode.
    deleted += deleteDetached(context, "HVFieldSection", "module", [](const store::ObjectPtr& section) {
        for (const auto& description : section->toMany("entityFieldDescriptions"))
            if (!noneOf(description, {"entityFields", "categories", "sortingModes", "actions"}) ||
                description->toOne("filter"))
                return false;
        return true;
    });
    return deleted;
}
