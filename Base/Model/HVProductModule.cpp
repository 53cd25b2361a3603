#include "Base/Model/HVProductModule.h"

#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"

void HVProductModule::fillDictionary(catalogue::Dictionary<HVProductCategory>& dictionary,
                                     const std::shared_ptr<HVProductCategory>& category) {
    catalogue::fillDictionary(dictionary, category);
}

bool HVProductModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Only the extra titles come from the module object, on every import: their absence clears them.
    const fnd::Value& extras = json["extras"];
    setExtras(extras.isText() && !extras.asText().empty() ? extras : fnd::Value());

    catalogue::Dictionary<HVProductCategory> categories;
    for (const auto& category : this->categories())
        fillDictionary(categories, category);
    if (!catalogue::parseCategoryDelta(*this, json, parser, categories, version, error))
        return false;

    const fnd::Value& list = json["products"];
    if (!list.isDictionary())
        return true;
    auto products = catalogue::dictionaryOf(this->products());
    bool parsed = catalogue::applyItemDelta<HVProduct>(
        list, *context(), products, [this](const auto& product) { addProductsObject(product); },
        [this](const auto& product) { removeProductsObject(product); },
        [&](const auto& product, const fnd::Value& element, std::optional<HVError>* failure) {
            return product->parseJSON(element, parser, categories, version, failure);
        },
        error);
    if (!parsed)
        return false;
    catalogue::readListSettings(*this, list, {"headh", "sort"});
    return true;
}
