// What the catalogue modules (exhibitors, products, conferences, speakers, media) share: attribute mapping,
// identifier lists, category trees filed by identifier, item deltas, section keys and visit counters.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/DeltaList.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/KeyMapper.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class HVModule;
class ImportOperation;

namespace catalogue {

// The start of every catalogue module's import: the common module parse, the test that the module object is
// a dictionary, and, when `mapModuleObject`, the mapping of its scalar members onto the module's attributes.
bool beginModuleImport(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                       std::optional<HVError>* error, bool mapModuleObject);

// Maps the scalar members of a JSON object onto the attributes of a stored object. Members named like a
// relationship ("categories", "exhibitors") are the import's own to read, whatever their type.
bool mapAttributes(const fnd::Value& json, store::Object& object, const MapperOptionTable* options,
                   unsigned version, std::optional<HVError>* error);

// The elements of a JSON array joined with "," (numbers in decimal, texts as they are); nothing when the
// value is not an array.
std::optional<std::string> identifierList(const fnd::Value& array);
// Sets each attribute from its JSON member when that is an array; other members leave it as it is.
void setIdentifierLists(
    store::Object& object, const fnd::Value& json,
    std::initializer_list<std::pair<std::string_view, std::string_view>> jsonKeyToAttribute);

// The first character of a standardized text, or the terminator when it is empty.
std::string sectionLetter(std::string_view standardized);

// The list settings of an item collection object ("exhibitors", "products", ...): "headh" when a number,
// "sort" when a text of one character or more, "ddedoc" and "ddedoctxt" when a text. Other values leave
// their attribute as it is.
void readListSettings(store::Object& module, const fnd::Value& collection,
                      std::initializer_list<std::string_view> keys);

// Recomputes the stored section and sort keys of every exhibitor, product, speaker and conference of the
// context and saves it (a failed save is logged and ignored): the pass a store made before the keys
// existed, or computed them otherwise, needs once.
void recomputeDerivedKeys(store::Context& context);

// The items filed by identifier.
template <class Item> Dictionary<Item> dictionaryOf(const std::vector<std::shared_ptr<Item>>& items) {
    Dictionary<Item> dictionary;
    dictionary.reserve(items.size());
    for (const auto& item : items)
        if (auto key = IntegerIdentifier::fromStored(item->id()))
            dictionary.emplace(*key, item);
    return dictionary;
}

// Files the category under its identifier, then its subcategories down to `depth` more levels (all levels
// when negative).
template <class Category>
void fillDictionary(Dictionary<Category>& dictionary, const std::shared_ptr<Category>& category,
                    int depth = -1) {
    if (auto key = IntegerIdentifier::fromStored(category->id()))
        dictionary[*key] = category;
    if (depth == 0)
        return;
    for (const auto& sub : category->subCategories())
        fillDictionary(dictionary, sub, depth < 0 ? -1 : depth - 1);
}

// Whether `candidate` is `category` or one of its parents: moving it under `category` would make a loop.
template <class Category> bool isAncestor(const Category& candidate, const Category& category) {
    for (auto parent = category.parentCategory(); parent; parent = parent->parentCategory())
        if (parent.get() == &candidate)
            return true;
    return &candidate == &category;
}

// The category import shared by the catalogue modules: re-filed under its new identifier, then its
// "subcats" created or found through the dictionary. A found subcategory moves under this category unless
// `keepParents` (media categories stay under the parent that first held them).
template <class Category>
bool parseCategory(Category& category, const fnd::Value& json, ImportOperation* parser,
                   Dictionary<Category>& dictionary, unsigned version, std::optional<HVError>* error,
                   bool keepParents = false) {
    if (!json.isDictionary())
        return failParsing(category.entityName(), json, error);
    // Only its own entry goes: a new category has no identifier yet and must not drop another's.
    if (auto old = IntegerIdentifier::fromStored(category.id())) {
        if (auto found = dictionary.find(*old); found != dictionary.end() && found->second.get() == &category)
            dictionary.erase(found);
    }
    if (!mapAttributes(json, category, nullptr, version, error))
        return false;
    auto self = category.template self<Category>();
    if (auto key = IntegerIdentifier::fromStored(category.id()))
        dictionary[*key] = self;
    const fnd::Value& subcats = json["subcats"];
    if (!subcats.isArray())
        return true;
    for (const fnd::Value& element : subcats.asArray()) {
        if (!element.isDictionary())
            continue;
        std::shared_ptr<Category> sub;
        if (auto key = IntegerIdentifier::fromJSON(element["id"])) {
            if (auto found = dictionary.find(*key); found != dictionary.end())
                sub = found->second;
        }
        if (!sub) {
            sub = Category::insertInManagedObjectContext(*category.context());
            category.addSubCategoriesObject(sub);
        } else if (!keepParents && sub->parentCategory().get() != &category && !isAncestor(*sub, category)) {
            category.addSubCategoriesObject(sub);
        }
        if (!sub->parseJSON(element, parser, dictionary, version, error))
            return false;
    }
    return true;
}

// "delete" then "list" of a collection of a module's items, matched by integer "id" against `lookup`.
// New items are inserted, added to the module by `add` and parsed; they do not enter the lookup.
template <class Item>
bool applyItemDelta(
    const fnd::Value& collection, store::Context& context, Dictionary<Item>& lookup,
    std::function<void(const std::shared_ptr<Item>&)> add,
    std::function<void(const std::shared_ptr<Item>&)> remove,
    std::function<bool(const std::shared_ptr<Item>&, const fnd::Value&, std::optional<HVError>*)> parse,
    std::optional<HVError>* error) {
    DeltaList<Item, IntegerIdentifier> delta;
    delta.storedIdentifier = [](const Item& item) { return item.id(); };
    delta.create = [&] {
        auto item = Item::insertInManagedObjectContext(context);
        add(item);
        return item;
    };
    delta.remove = [&](const std::shared_ptr<Item>& item) {
        remove(item);
        context.deleteObject(item);
    };
    delta.parse = std::move(parse);
    return delta.apply(collection, lookup, error);
}

// The category delta of a module's "categories" object, with `dictionary` filled first from the whole tree
// of the module's top-level categories (its "categories" relationship). Categories parsed here enter the
// dictionary at any depth.
template <class Category, class Module>
bool parseCategories(Module& module, const fnd::Value& json, ImportOperation* parser,
                     Dictionary<Category>& dictionary, unsigned version, std::optional<HVError>* error) {
    for (const auto& category : module.categories())
        fillDictionary(dictionary, category);
    const fnd::Value& categories = json["categories"];
    if (!categories.isDictionary())
        return true;
    return applyItemDelta<Category>(
        categories, *module.context(), dictionary,
        [&](const std::shared_ptr<Category>& category) { module.addCategoriesObject(category); },
        [&](const std::shared_ptr<Category>& category) { module.removeCategoriesObject(category); },
        [&](const std::shared_ptr<Category>& category, const fnd::Value& element,
            std::optional<HVError>* failure) {
            return category->parseJSON(element, parser, dictionary, version, failure);
        },
        error);
}

// The item delta of the collection object `json[listKey]` of a module, then its list settings (see
// readListSettings); nothing when that member is not a dictionary.
template <class Item, class Add, class Remove, class Parse>
bool parseItems(store::Object& module, const fnd::Value& json, std::string_view listKey,
                const std::vector<std::shared_ptr<Item>>& items, Add add, Remove remove, Parse parse,
                std::initializer_list<std::string_view> settings, std::optional<HVError>* error) {
    const fnd::Value& list = json[listKey];
    if (!list.isDictionary())
        return true;
    auto lookup = dictionaryOf(items);
    if (!applyItemDelta<Item>(list, *module.context(), lookup, add, remove, parse, error))
        return false;
    readListSettings(module, list, settings);
    return true;
}

// Replaces the categories of an item by those that the dictionary holds for the identifiers of its
// "categories" array; without such an array they stay as they are.
template <class Category, class Item>
void replaceCategories(Item& item, const fnd::Value& json, const Dictionary<Category>& dictionary) {
    const fnd::Value& ids = json["categories"];
    if (!ids.isArray())
        return;
    std::vector<std::shared_ptr<Category>> found;
    for (const fnd::Value& id : ids.asArray()) {
        if (auto key = IntegerIdentifier::fromJSON(id)) {
            if (auto it = dictionary.find(*key); it != dictionary.end())
                found.push_back(it->second);
        }
    }
    item.removeCategories(item.categories());
    item.addCategories(found);
}

// Replaces an owner's map places by new ones parsed from the texts of "locs" ("mapId,x,y"); an owner
// imported without "locs" is left without places.
template <class Location, class Owner>
bool replaceLocations(Owner& owner, const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error) {
    store::Context& context = *owner.context();
    for (const auto& location : owner.locations())
        context.deleteObject(location);
    owner.removeLocations(owner.locations());
    for (const fnd::Value& element : json["locs"].asArray()) {
        auto location = Location::insertInManagedObjectContext(context);
        owner.addLocationsObject(location);
        if (!location->parseJSON(element, parser, version, error))
            return false;
    }
    return true;
}

} // namespace catalogue
