// The working dictionaries of a generic entity module import: identifiers to the objects they link to,
// built once per import so that no link needs a fetch.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HVEntity;
class HVEntityCategory;
class HVEntitySortingMode;
class HVFieldDescription;

// Field-description identifier to description, over every section of the module.
using HVDescriptionsDictionary = std::unordered_map<std::string, std::shared_ptr<HVFieldDescription>>;
// Category identifier to category, over the whole tree; a parse enters the category it fills.
using HVCategoriesDictionary = std::unordered_map<std::string, std::shared_ptr<HVEntityCategory>>;
// Decimal text of a sorting mode's identifier to the mode.
using HVSortingModesDictionary = std::unordered_map<std::string, std::shared_ptr<HVEntitySortingMode>>;
// Entity identifier to entity, over the module's entities.
using HVChildrenDictionary = std::unordered_map<std::string, std::shared_ptr<HVEntity>>;

