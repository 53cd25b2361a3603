/*
 * Fills an entity module from its JSON and keeps its filters and its entities' sorting values in
 * step with what was read. parseJSON picks the reader for version 3 or 4. Both go in order of
 * dependency, because each step looks identifiers up among the objects of the steps before:
 * sections yield the field descriptions, then come categories, then entities. The dictionaries
 * that carry these lookups are built anew for each parse. Version 4 ends with generateFilters,
 * which needs the finished category tree. On save, a change to the sorting modes makes the
 * module's entities work out their sorting values again.
 */
#include "Base/Model/HVEntityModule.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/DeltaList.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Both versions use this table, version 4 on the whole JSON and version 3 on its "data" part. The
// JSON's "name" goes to the title, not to the name attribute.
const MapperOptionTable& options() {
    static const MapperOptionTable& table =
        *new MapperOptionTable{{"name", MapperOptions::renamed("title")},
                               {"tp", MapperOptions::renamed("type")},
                               {"isAvailable", MapperOptions::renamed("available")}};
    return table;
}

template <class Object> void sortByPrioThenName(std::vector<std::shared_ptr<Object>>& objects) {
    // Names are compared without regard to case, and full ties keep their incoming order.
    // Priorities and names (1, "beta"), (0, "Zoo"), (1, "Alpha") come out as Zoo, Alpha, beta.
    std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
        if (a->prioValue() != b->prioValue())
            return a->prioValue() < b->prioValue();
        return fnd::fold(a->name(), fnd::FoldCase) < fnd::fold(b->name(), fnd::FoldCase);
    });
}

} // namespace

bool HVEntityModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    using Method =
        bool (HVEntityModule::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    // A further format version needs a method with this same signature and its own entry here.
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVEntityModule::v3_parseJSON}, {4, &HVEntityModule::v4_parseJSON}},
        version, error, json, parser);
}

bool HVEntityModule::v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(json, *this, &options(), version, error))
        return false;

    // Filled by parseStructure and then read by the filters, sorting modes, categories and
    // elements, so the structure has to be parsed first.
    HVDescriptionsDictionary descriptions;
    if (!parseStructure(json, parser, descriptions, version, error))
        return false;

    if (const auto& settings = json["settings"]; settings.isDictionary()) {
        // The stored filters are replaced only when the settings bring a filter text; otherwise
        // they stay, as do the other settings that are not listed.
        if (const auto& filters = settings["filters"]; filters.isText())
            if (!parseFilters(filters, descriptions, version, error))
                return false;
        if (const auto& socialBar = settings["social_bar"]; socialBar.isDictionary()) {
            if (const auto& activated = socialBar["activated"]; activated.isNumber())
                setSocialBarEnabledValue(activated.asBool());
            if (const auto& params = socialBar["params"]; params.isText())
                setSocialBarParameters(params);
        }
        if (const auto& sort = settings["sort"]; sort.isArray()) {
            // Replaced modes are only detached: categories not listed again may still name them.
            removeSortingModes(sortingModes());
            for (const auto& element : sort.asArray()) {
                auto mode = HVEntitySortingMode::insertInManagedObjectContext(*context());
                addSortingModesObject(mode);
                if (!mode->parseJSON(element, parser, descriptions, version, error))
                    return false;
            }
        }
        if (const auto& displayCounter = settings["display_counter"]; displayCounter.isNumber())
            setDisplayCountersValue(displayCounter.asBool());
    }

    // Filled after "sort" has been handled, so a category's "sortId" is matched against the modes
    // now attached. A mode detached above is no longer found, and a category read again with its
    // identifier loses its sorting mode, unless no modes are left at all, when "sortId" is not
    // read.
    HVSortingModesDictionary sortingModes;
    fillSortingModesDictionary(sortingModes);
    // Starts from the stored categories, so an element may refer to a category that this JSON does
    // not list.
    auto categories = categoriesDictionary();
    if (const auto& list = json["categories"]; list.isDictionary())
        if (!parseCategories(list, parser, categories, descriptions, &sortingModes, version, error))
            return false;
    if (const auto& elements = json["elements"]; elements.isDictionary())
        if (!parseElements(elements, parser, categories, descriptions, version, error))
            return false;
    // Has to come after the categories are parsed and linked, because the filters are generated
    // for those without a parent.
    generateFilters();
    return true;
}

bool HVEntityModule::v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // In this version the outer "type" becomes the module's name, and the remaining content is
    // read from "data".
    if (const auto& type = json["type"]; type.isText())
        setName(type);
    const auto& data = json["data"];
    if (!data.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(data, *this, &options(), version, error))
        return false;

    HVDescriptionsDictionary descriptions;
    if (!parseStructure(data, parser, descriptions, version, error))
        return false;
    // Version 3 has no sorting modes: its categories get none.
    auto categories = categoriesDictionary();
    if (const auto& list = data["categories"]; list.isDictionary())
        if (!parseCategories(list, parser, categories, descriptions, nullptr, version, error))
            return false;
    if (const auto& elements = data["elements"]; elements.isDictionary())
        if (!parseElements(elements, parser, categories, descriptions, version, error))
            return false;
    // Settings come here as a list of entries with a key "k" and a value "sv", not as a dictionary
    // as in version 4.
    for (const auto& setting : data["settings"].asArray()) {
        if (!setting.isDictionary() || setting["k"].asText() != "filters")
            continue;
        // A "filters" entry whose value is not text deletes the stored filters. With no such entry
        // they are kept.
        const auto& value = setting["sv"];
        if (value.isText()) {
            if (!parseFilters(value, descriptions, version, error))
                return false;
        } else {
            for (const auto& filter : filters())
                context()->deleteObject(filter);
        }
    }
    return true;
}

bool HVEntityModule::parseStructure(const fnd::Value& data, ImportOperation* parser,
                                    HVDescriptionsDictionary& descriptions, unsigned version,
                                    std::optional<HVError>* error) {
    const auto& structure = data["structure"];
    if (structure.isDictionary()) {
        if (const auto& list = structure["sections"]; list.isArray()) {
            // Replaced sections are only detached: fields of entities not listed again keep their
            // descriptions.
            removeSections(sections());
            for (const auto& element : list.asArray()) {
                auto section = HVFieldSection::insertInManagedObjectContext(*context());
                addSectionsObject(section);
                if (!section->parseJSON(element, parser, version, error))
                    return false;
            }
        }
    }
    // Runs even without a structure, so that an update carrying only elements still finds the
    // descriptions of the stored sections. It must stand after the sections are replaced, to pick
    // up the new descriptions, and before the actions, whose parser looks them up.
    fillDescriptionsDictionary(descriptions);
    if (structure.isDictionary()) {
        if (const auto& list = structure["actions"]; list.isArray()) {
            // Old actions are deleted here, not merely detached as the sections are.
            for (const auto& action : actions())
                context()->deleteObject(action);
            for (const auto& element : list.asArray()) {
                auto action = HVFieldAction::insertInManagedObjectContext(*context());
                addActionsObject(action);
                if (!action->parseJSON(element, parser, descriptions, version, error))
                    return false;
            }
        }
    }
    return true;
}

bool HVEntityModule::parseFilters(const fnd::Value& filters, const HVDescriptionsDictionary& descriptions,
                                  unsigned version, std::optional<HVError>* error) {
    for (const auto& filter : this->filters())
        context()->deleteObject(filter);
    // The priority is the position in the text: three pieces get 0, 1 and 2. generateFilters sorts
    // by it later.
    std::int32_t priority = 0;
    for (const auto& piece : componentsSeparatedBy(filters.asText(), HVEntityFilter::kFilterSeparator)) {
        auto filter = HVEntityFilter::insertInManagedObjectContext(*context());
        addFiltersObject(filter);
        if (!filter->parseString(piece, descriptions, priority++, version, error))
            return false;
    }
    return true;
}

bool HVEntityModule::parseCategories(const fnd::Value& list, ImportOperation* parser,
                                     HVCategoriesDictionary& lookup,
                                     const HVDescriptionsDictionary& descriptions,
                                     const HVSortingModesDictionary* sortingModes, unsigned version,
                                     std::optional<HVError>* error) {
    DeltaList<HVEntityCategory, TextIdentifier> delta;
    delta.identifierKey = "_id";
    // A server that lists a category or an entity twice still sends a usable module.
    delta.repeatsUpdateOneObject = true;
    delta.storedIdentifier = [](const HVEntityCategory& category) { return category.attributeValue("id"); };
    delta.create = [this] {
        auto category = HVEntityCategory::insertInManagedObjectContext(*context());
        addCategoriesObject(category);
        return category;
    };
    // Detaching at once takes the category out of categories(), which generateFilters reads later
    // in the same parse.
    delta.remove = [this](const std::shared_ptr<HVEntityCategory>& category) {
        removeCategoriesObject(category);
        context()->deleteObject(category);
    };
    delta.parse = [&](const std::shared_ptr<HVEntityCategory>& category, const fnd::Value& element,
                      std::optional<HVError>* failure) {
        // The lookup also holds subcategories reached through the tree, which need not be attached
        // to this module directly; one that is listed gets attached here.
        if (category->entityModule().get() != this)
            addCategoriesObject(category);
        return category->parseJSON(element, parser, lookup, descriptions, sortingModes, version, failure);
    };
    // While the list is applied, each parsed category enters itself into the lookup, and the
    // linking below relies on that.
    if (!delta.apply(list, lookup, error))
        return false;
    // Parents are linked once every category of the list exists, so a child may come before its parent.
    for (const auto& element : list["list"].asArray()) {
        // An element without a textual parent keeps the parent it already has; nothing here
        // unlinks it.
        if (!element.isDictionary() || !element["parent"].isText() || !element["_id"].isText())
            continue;
        // An unknown parent is passed over, and so is a link refused as a cycle: neither makes the
        // import fail.
        auto parent = lookup.find(std::string(element["parent"].asText()));
        auto child = lookup.find(std::string(element["_id"].asText()));
        if (parent != lookup.end() && child != lookup.end())
            parent->second->linkSubCategory(child->second);
    }
    return true;
}

bool HVEntityModule::parseElements(const fnd::Value& elements, ImportOperation* parser,
                                   const HVCategoriesDictionary& categories,
                                   const HVDescriptionsDictionary& descriptions, unsigned version,
                                   std::optional<HVError>* error) {
    DeltaList<HVEntity, TextIdentifier> delta;
    delta.identifierKey = "_id";
    delta.repeatsUpdateOneObject = true;
    delta.storedIdentifier = [](const HVEntity& entity) { return entity.attributeValue("id"); };
    // The entity is attached before it is parsed, because HVEntity::parseJSON expects one that
    // already belongs to its module.
    delta.create = [this] {
        auto entity = HVEntity::insertInManagedObjectContext(*context());
        addChildrenObject(entity);
        return entity;
    };
    delta.remove = [this](const std::shared_ptr<HVEntity>& entity) {
        removeChildrenObject(entity);
        context()->deleteObject(entity);
    };
    delta.parse = [&](const std::shared_ptr<HVEntity>& entity, const fnd::Value& element,
                      std::optional<HVError>* failure) {
        return entity->parseJSON(element, parser, categories, descriptions, version, failure);
    };
    // Built from the module's own children, so an entity found in it is already attached and the
    // parse step need not attach it, unlike with categories.
    auto lookup = delta.lookupOf(children());
    // Each stored entity listed again has its categories compared and its fields replaced: what that reads
    // of them is read for all of them together.
    const auto listed = delta.listedAgain(elements, lookup);
    context()->loadToMany(listed, "categories");
    context()->loadToMany(listed, "entityFields");
    // Comes after the relationships are loaded, since the loop walks the entityFields of each
    // listed entity. The fields are gathered over all those entities so that one fireFaults call
    // covers them.
    std::vector<std::shared_ptr<HVField>> fields;
    for (const auto& entity : listed)
        for (auto& field : entity->entityFields())
            fields.push_back(std::move(field));
    context()->fireFaults(fields);
    return delta.apply(elements, lookup, error);
}

// Includes nested categories, whether or not they are attached to the module directly.
HVCategoriesDictionary HVEntityModule::categoriesDictionary() const {
    HVCategoriesDictionary dictionary;
    for (const auto& category : categories())
        fillDictionary(dictionary, category);
    return dictionary;
}

void HVEntityModule::fillDictionary(HVCategoriesDictionary& dictionary,
                                    const std::shared_ptr<HVEntityCategory>& category) {
    // Iterative, and each category once, so that a damaged tree with a cycle still ends.
    std::unordered_set<const HVEntityCategory*> seen;
    std::vector<std::shared_ptr<HVEntityCategory>> pending{category};
    while (!pending.empty()) {
        auto current = std::move(pending.back());
        pending.pop_back();
        if (!current || !seen.insert(current.get()).second)
            continue;
        // When two categories share an identifier, the one met last takes the entry.
        dictionary[current->id()] = current;
        for (auto& sub : current->subCategories())
            pending.push_back(std::move(sub));
    }
}

void HVEntityModule::fillDescriptionsDictionary(HVDescriptionsDictionary& dictionary) const {
    // Only sections still attached are walked, so the descriptions of a replaced section can no
    // longer be looked up.
    for (const auto& section : sections())
        for (const auto& description : section->entityFieldDescriptions())
            dictionary[description->id()] = description;
}

void HVEntityModule::fillSortingModesDictionary(HVSortingModesDictionary& dictionary) const {
    // The key is the number as decimal text, in the same form that HVEntityCategory::parseJSON
    // makes from "sortId".
    for (const auto& mode : sortingModes())
        dictionary[std::to_string(mode->idValue())] = mode;
}

bool HVEntityModule::isSocialBarParameterEnabledWithType(std::string_view type) const {
    auto parameters = attributeValue("socialBarParameters");
    if (!parameters.isText())
        return false;
    // Whole pieces are compared: in "like,comments" the type "like" is found, but "comment" is
    // not.
    for (const auto& piece : componentsSeparatedBy(parameters.asText(), ','))
        if (piece == type)
            return true;
    return false;
}

// Replaces a filter of type "categoriesfl" by one "category" filter for each top-level category,
// at the same place in the order, and renumbers the filters. Existing "category" filters for those
// categories hand their display setting to the generated ones and then go. Without a
// "categoriesfl" filter only the numbering changes.
void HVEntityModule::generateFilters() {
    auto all = filters();
    std::vector<std::shared_ptr<HVEntityFilter>> categoryFilters;
    for (const auto& filter : all)
        if (filter->type() == "category")
            categoryFilters.push_back(filter);
    sortByPrioThenName(all);

    std::vector<std::shared_ptr<HVEntityCategory>> topLevel;
    for (const auto& category : categories())
        if (!category->parent())
            topLevel.push_back(category);
    sortByPrioThenName(topLevel);

    std::vector<std::shared_ptr<HVEntityFilter>> result;
    std::unordered_set<const HVEntityFilter*> consumed;
    // One counter numbers kept and generated filters alike. With filters F (0), "categoriesfl" (1)
    // and a category filter for c2 (2), and top-level categories c1 and c2, F keeps 0, the
    // generated c1 gets 1 and c2 gets 2, with the display of the old c2 filter, which is then
    // skipped as consumed.
    std::int32_t n = 0;
    for (const auto& filter : all) {
        if (consumed.count(filter.get()))
            continue;
        if (filter->type() != "categoriesfl") {
            filter->setPrioValue(n++);
            result.push_back(filter);
            continue;
        }
        // With no top-level category the filter expands to nothing and is simply deleted below.
        for (const auto& category : topLevel) {
            auto generated = HVEntityFilter::insertInManagedObjectContext(*context());
            generated->setPrioValue(n++);
            generated->setName(category->attributeValue("name"));
            generated->setId(category->attributeValue("id"));
            generated->setType(fnd::Value("category"));
            generated->setDisplayValue(false);
            // Each existing filter is used once at most. A generated filter without a match keeps
            // display off.
            for (const auto& existing : categoryFilters) {
                if (!consumed.count(existing.get()) && existing->id() == category->id()) {
                    generated->setDisplay(existing->attributeValue("display"));
                    consumed.insert(existing.get());
                    break;
                }
            }
            result.push_back(generated);
        }
    }
    // A category filter sorted ahead of "categoriesfl" was already in the result when it was
    // consumed, so it is taken out here. Its number is not given again: if it held 0, the list
    // starts at 1, still in the right order.
    std::erase_if(result, [&](const auto& filter) { return consumed.count(filter.get()) > 0; });
    std::unordered_set<const HVEntityFilter*> kept;
    for (const auto& filter : result)
        kept.insert(filter.get());
    // What left the list (the expanded filter, the category filters it consumed) has no other use.
    for (const auto& filter : all)
        if (!kept.count(filter.get()))
            context()->deleteObject(filter);
    // The generated filters join the module only here; until then they exist in the context
    // without belonging to it.
    addFilters(result);
}

void HVEntityModule::willSave() {
    _HVEntityModule::willSave();
    // Sorting values are derived from the module's modes, so attaching or detaching a mode affects
    // entities that have not changed themselves.
    if (isDeleted() || !isChanged("sortingModes"))
        return;
    // Every entity of the module reads the same slots.
    HVEntity::generateSortingValues(children(), HVEntity::slottedSortingModes(*this));
}
