/*
 * Keeps a list of objects whose members carry their own one-based position in it, so membership
 * changes need no search. insert and erase update that position together with three records: the
 * object, its entity index and a count per entity. holds answers from the counts alone, and
 * membersOf uses it to skip the scan of the entity indexes when nothing can match.
 */
#include "Platform/Store/ObjectSet.h"

#include "Platform/Store/Model.h"

namespace store {

bool ObjectSet::insert(Object* object) {
    SARVIK_ASSERT(!forgotten_, "no member comes while members are let go");
    std::uint32_t& place = object->setPlaces_[which_];
    if (place)
        return false;
    items_.push_back(object);
    // Taken after the push, so the first member gets place 1 and 0 stays free to mean "not a
    // member".
    place = static_cast<std::uint32_t>(items_.size());
    auto e = static_cast<std::size_t>(object->entity_->index());
    kinds_.push_back(static_cast<std::uint32_t>(e));
    if (e >= perEntity_.size())
        perEntity_.resize(e + 1, 0);
    ++perEntity_[e];
    return true;
}

std::size_t ObjectSet::erase(Object* object) {
    SARVIK_ASSERT(!forgotten_, "no member goes while members are let go");
    std::uint32_t& place = object->setPlaces_[which_];
    if (!place)
        return 0;
    Object* last = items_.back();
    items_[place - 1] = last;
    kinds_[place - 1] = kinds_.back();
    // When the object is itself the last member, this writes its own place back, so the reset to 0
    // has to come after it.
    last->setPlaces_[which_] = place;
    items_.pop_back();
    kinds_.pop_back();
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

namespace {

void markKinds(const Entity* entity, bool subentities, std::vector<char>& wanted) {
    const auto e = static_cast<std::size_t>(entity->index());
    if (e >= wanted.size())
        wanted.resize(e + 1, 0);
    wanted[e] = 1;
    if (subentities)
        for (const Entity* sub : entity->subentities())
            markKinds(sub, true, wanted);
}

} // namespace

std::vector<Object*> ObjectSet::membersOf(const Entity* entity, bool subentities) const {
    std::vector<Object*> out;
    if (!holds(entity, subentities))
        return out;
    std::vector<char> wanted;
    markKinds(entity, subentities, wanted);
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i] < wanted.size() && wanted[kinds_[i]])
            out.push_back(items_[i]);
    return out;
}

} // namespace store
