#include "Base/Model/HVLiveModule.h"

#include "Base/Model/HVLiveItem.h"
#include "Base/Model/JSONVersioning.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVLiveModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error) {
    // The items go even when the element is not a dictionary; the import fails then.
    if (json.isDictionary() && !HVModule::parseJSON(json, parser, version, error))
        return false;
    for (const auto& item : items())
        context()->deleteObject(item);
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapModuleIdentifier(*this, json, version, error))
        return false;
    for (const char* key : {"twitter", "wall", "news"}) {
        const auto& element = json[key];
        if (!element.isDictionary())
            continue;
        auto item = HVLiveItem::insertInManagedObjectContext(*context());
        // A page whose own fields do not map is still listed under its key.
        std::optional<HVError> ignored;
        item->parseJSON(element, parser, version, &ignored);
        item->setModule(fnd::Value(key));
        addItemsObject(item);
    }
    return true;
}
