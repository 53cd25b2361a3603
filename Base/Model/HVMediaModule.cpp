#include "Base/Model/HVMediaModule.h"

#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMedium.h"

bool HVMediaModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                              std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!catalogue::mapAttributes(json, *this, nullptr, version, error))
        return false;

    catalogue::Dictionary<HVMediaCategory> categories;
    for (const auto& category : this->categories())
        catalogue::fillDictionary(categories, category);
    if (!catalogue::parseCategoryDelta(*this, json, parser, categories, version, error))
        return false;

    const fnd::Value& list = json["medias"];
    if (!list.isDictionary())
        return true;
    auto media = catalogue::dictionaryOf(mediaItems());
    return catalogue::applyItemDelta<HVMedium>(
        list, *context(), media, [this](const auto& medium) { addMediaItemsObject(medium); },
        [this](const auto& medium) { removeMediaItemsObject(medium); },
        [&](const auto& medium, const fnd::Value& element, std::optional<HVError>* failure) {
            return medium->parseJSON(element, parser, categories, version, failure);
        },
        error);
}

bool HVMedium::parseJSON(const fnd::Value& json, ImportOperation*,
                         catalogue::Dictionary<HVMediaCategory>& categories, unsigned version,
                         std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!catalogue::mapAttributes(json, *this, nullptr, version, error))
        return false;
    catalogue::replaceCategories(*this, json, categories);
    return true;
}
