#include "Platform/Store/ObjectSet.h"

#include "Platform/Store/Model.h"

namespace store {

bool ObjectSet::insert(Object* object) {
    std::uint32_t& place = object->setPlaces_[which_];
    if (place)
        return false;
    items_.push_back(object);
    place = static_cast<std::uint32_t>(items_.size());
    auto e = static_cast<std::size_t>(object->entity_->index());
    if (e >= perEntity_.size())
        perEntity_.resize(e + 1, 0);
    ++perEntity_[e];
    return true;
}

std::size_t ObjectSet::erase(Object* object) {
    std::uint32_t& place = object->setPlaces_[which_];
    if (!place)
        return 0;
    Object* last = items_.back();
    items_[place - 1] = last;
    last->setPlaces_[which_] = place;
    items_.pop_back();
    place = 0;
    --perEntity_[static_cast<std::size_t>(object->entity_->index())];
    return 1;
}

bool ObjectSet::holds(const Entity* entity, bool subentities) const {
    auto e = static_cast<std::size_t>(entity->index());
    if (e < perEntity_.size() && perEntity_[e])
        return true;
    if (subentities)
        for (const Entity* sub : entity->subentities())
            if (holds(sub, true))
                return true;
    return false;
}

} // namespace store
