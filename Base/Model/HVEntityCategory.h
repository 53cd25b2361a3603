// A category of a generic entity module: a node of the module's category tree, with the counts of its
// entities and of those in the user's visit.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVEntityCategory.h"

#include <optional>
#include <vector>

class ImportOperation;

class HVEntityCategory : public _HVEntityCategory {
public:
    // Enters the category into `categories` under its identifier. Without a sorting modes dictionary (or an
    // empty one) "sortId" is not read.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, HVCategoriesDictionary& categories,
                   const HVDescriptionsDictionary& descriptions, const HVSortingModesDictionary* sortingModes,
                   unsigned version, std::optional<HVError>* error);

    // Makes `child` a subcategory of this one, unless that would make a category its own ancestor: such a
    // link is refused (false, logged).
    bool linkSubCategory(const std::shared_ptr<HVEntityCategory>& child);

    // The entities of the category and of all its subcategories, each once.
    static std::vector<std::shared_ptr<HVEntity>> entitiesInCategory(const HVEntityCategory& category);
    // The category and all its ancestors.
    static std::vector<std::shared_ptr<HVEntityCategory>>
    categoriesWithParentsOfCategory(const std::shared_ptr<HVEntityCategory>& category);
    // Every descendant, without the category itself.
    static std::vector<std::shared_ptr<HVEntityCategory>>
    categoriesWithSubcategoriesOfCategory(const HVEntityCategory& category);

    // Recounts unless the count itself changed, then asks the ancestors to do the same.
    void updateChildrenCount();
    void willSave() override;
};
