/*
 * Reads one category from JSON, links categories into a tree without cycles, and refreshes stored
 * entity counts and entity colours when a category is saved. An import calls parseJSON first,
 * which enters the category into the shared dictionary, and linkSubCategory afterwards, when the
 * parent can be found there. Walks down and up the tree remember the categories they have met, so
 * a damaged tree still ends. willSave starts the recount, which climbs from the changed category
 * to its ancestors, because a count covers the whole subtree.
 */
#include "Base/Model/HVEntityCategory.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Model.h"

#include <unordered_set>

namespace {

// Walks down from the category, each category once even when the tree is damaged by a cycle.
template <class Visit> void walkDown(const HVEntityCategory& root, Visit&& visit) {
    // The root counts as seen from the start, so it is not visited even when a cycle leads back to
    // it: with A over B over A, a walk from A visits B alone.
    std::unordered_set<const HVEntityCategory*> seen{&root};
    std::vector<std::shared_ptr<HVEntityCategory>> pending = root.subCategories();
    while (!pending.empty()) {
        auto category = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(category.get()).second)
            continue;
        visit(category);
        for (auto& sub : category->subCategories())
            pending.push_back(std::move(sub));
    }
}

} // namespace

bool HVEntityCategory::parseJSON(const fnd::Value& json, ImportOperation*, HVCategoriesDictionary& categories,
                                 const HVDescriptionsDictionary& descriptions,
                                 const HVSortingModesDictionary* sortingModes, unsigned version,
                                 std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // "parent" holds an identifier, not an object, so the mapper must skip it;
    // HVEntityModule::parseCategories links it later. The table is never destroyed.
    static const MapperOptionTable& options = *new MapperOptionTable{{"_id", MapperOptions::renamed("id")},
                                                                     {"clr", MapperOptions::renamed("color")},
                                                                     {"parent", MapperOptions::ignored()}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Must follow the mapping, since the key is the id just read from "_id".
    categories[id()] = self<HVEntityCategory>();

    // An unknown identifier clears the description, while a missing "fdid" leaves the present one
    // alone.
    if (const auto& fdid = json["fdid"]; fdid.isText()) {
        auto found = descriptions.find(std::string(fdid.asText()));
        setEntityFieldDescription(found == descriptions.end() ? nullptr : found->second);
    }
    if (sortingModes && !sortingModes->empty()) {
        if (const auto& sortId = json["sortId"]; sortId.isNumber()) {
            // The dictionary is keyed by decimal text, so a sortId of 7 is looked up as "7".
            auto found = sortingModes->find(std::to_string(sortId.asInt()));
            setSortingMode(found == sortingModes->end() ? nullptr : found->second);
        }
    }
    return true;
}

bool HVEntityCategory::linkSubCategory(const std::shared_ptr<HVEntityCategory>& child) {
    if (!child)
        return false;
    // The walk begins with this category itself, so linking a category to itself is refused too.
    // With A over B over C, C.linkSubCategory(A) meets C, B, then A, and stops.
    for (const auto& ancestor : categoriesWithParentsOfCategory(self<HVEntityCategory>())) {
        if (ancestor == child) {
            fnd::log("HVEntityCategory: refused to make {} a subcategory of {}: it would be its own ancestor",
                     child->id(), id());
            return false;
        }
    }
    if (child->parent().get() != this)
        addSubCategoriesObject(child);
    return true;
}

std::vector<std::shared_ptr<HVEntity>>
HVEntityCategory::entitiesInCategory(const HVEntityCategory& category) {
    std::vector<std::shared_ptr<HVEntity>> out;
    // One set serves all the calls of collect: if A holds e1 and e2 and its subcategory B holds e2
    // and e3, the result has three entities.
    std::unordered_set<const HVEntity*> seen;
    auto collect = [&](const HVEntityCategory& from) {
        for (auto& entity : from.children())
            if (seen.insert(entity.get()).second)
                out.push_back(std::move(entity));
    };
    collect(category);
    walkDown(category, [&](const std::shared_ptr<HVEntityCategory>& sub) { collect(*sub); });
    return out;
}

std::vector<std::shared_ptr<HVEntityCategory>>
HVEntityCategory::categoriesWithParentsOfCategory(const std::shared_ptr<HVEntityCategory>& category) {
    std::vector<std::shared_ptr<HVEntityCategory>> out;
    std::unordered_set<const HVEntityCategory*> seen;
    // Nearest first, starting with the category itself; a null category gives an empty list.
    for (auto current = category; current && seen.insert(current.get()).second; current = current->parent())
        out.push_back(current);
    return out;
}

std::vector<std::shared_ptr<HVEntityCategory>>
HVEntityCategory::categoriesWithSubcategoriesOfCategory(const HVEntityCategory& category) {
    std::vector<std::shared_ptr<HVEntityCategory>> out;
    walkDown(category, [&](const std::shared_ptr<HVEntityCategory>& sub) { out.push_back(sub); });
    return out;
}

void HVEntityCategory::updateChildrenCount() {
    std::unordered_set<const HVEntityCategory*> seen;
    for (auto category = self<HVEntityCategory>(); category && seen.insert(category.get()).second;
         category = category->parent()) {
        // Skipping a category does not end the climb, as continue still moves on to its parent.
        if (category->isDeleted() || category->isChanged("childrenCount"))
            continue;
        auto count = std::int32_t(entitiesInCategory(*category).size());
        // The null test lets an empty category without a count store 0. An equal count is not
        // written again.
        if (category->attributeValue("childrenCount").isNull() || category->childrenCountValue() != count)
            category->setChildrenCountValue(count);
    }
}

void HVEntityCategory::willSave() {
    _HVEntityCategory::willSave();
    if (isDeleted())
        return;
    if (isChanged("color")) {
        // An entity whose categories changed works its colours out in its own hook of this save, from the
        // same colours (no hook changes a category's colour or an entity's categories).
        for (const auto& entity : children())
            if (entity->isDeleted() ||
                !entity->isRelationshipChangedAt(HVEntity::places(*entity->entity().model()).categories))
                entity->generateColors();
    }
    // A change deeper in the tree is noticed by the hook of the category it happened in, and the
    // climb brings it here.
    if (isChanged("children") || isChanged("subCategories"))
        updateChildrenCount();
}
