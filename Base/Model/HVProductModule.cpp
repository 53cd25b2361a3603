/*
 * Imports the product catalogue in a fixed order: module settings, extra titles, category tree,
 * then products. The categories are gathered in a dictionary that lives only for one call and that
 * each product's parsing receives. A failure in the settings or the categories ends the import
 * before any product is read.
 */
#include "Base/Model/HVProductModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"

void HVProductModule::fillDictionary(catalogue::Dictionary<HVProductCategory>& dictionary,
                                     const std::shared_ptr<HVProductCategory>& category) {
    catalogue::fillDictionary(dictionary, category);
}

bool HVProductModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, false))
        return false;
    // Only the extra titles come from the module object, on every import: their absence clears them.
    const fnd::Value& extras = json["extras"];
    setExtras(extras.isText() && !extras.asText().empty() ? extras : fnd::Value());
    // Filled before parseItems runs, because the product callback below captures it by reference
    // and resolves categories through it.
    catalogue::Dictionary<HVProductCategory> categories;
    if (!catalogue::parseCategories(*this, json, parser, categories, version, error))
        return false;
    // The shared routine does the work on the products; the callbacks supply what is specific
    // here: how to add, remove and parse one.
    return catalogue::parseItems(
        *this, json, "products", products(), [this](const auto& product) { addProductsObject(product); },
        [this](const auto& product) { removeProductsObject(product); },
        [&](const auto& product, const fnd::Value& element, std::optional<HVError>* failure) {
            return product->parseJSON(element, parser, categories, version, failure);
        },
        {"headh", "sort"}, error);
}
