/*
 * Imports the media module in a fixed order: the common module opening, then the category tree,
 * then the items. The categories dictionary is filled by the second step and passed to each medium
 * in the third, so swapping them would leave the items without the tree's categories. It lives for
 * one parse only.
 */
#include "Base/Model/HVMediaModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMedium.h"

bool HVMediaModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                              std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, true))
        return false;
    // The whole tree is filed, not only two levels: a deeper category named again is found, not doubled.
    catalogue::Dictionary<HVMediaCategory> categories;
    if (!catalogue::parseCategories(*this, json, parser, categories, version, error))
        return false;
    return catalogue::parseItems(
        *this, json, "medias", mediaItems(), [this](const auto& medium) { addMediaItemsObject(medium); },
        [this](const auto& medium) { removeMediaItemsObject(medium); },
        [&](const auto& medium, const fnd::Value& element, std::optional<HVError>* failure) {
            return medium->parseJSON(element, parser, categories, version, failure);
        },
        {}, error);
}
