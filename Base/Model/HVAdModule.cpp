/*
 * Imports the ads module by replacement: its own attributes are mapped first, then the stored ads
 * and placements are deleted and new ones created from "list" and "cfg".
 */
#include "Base/Model/HVAdModule.h"

#include "Base/Model/HVAd.h"
#include "Base/Model/HVAdCfg.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVAdModule::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(json, *this, nullptr, version, error))
        return false;
    // Runs whether or not the JSON has the arrays, so a module imported without "list" ends up
    // with no ads. A failed attribute mapping returns earlier and deletes nothing.
    for (const auto& ad : ads())
        context()->deleteObject(ad);
    for (const auto& cfg : cfgs())
        context()->deleteObject(cfg);
    if (const auto& list = json["list"]; list.isArray())
        for (const auto& element : list.asArray()) {
            auto ad = HVAd::insertInManagedObjectContext(*context());
            addAdsObject(ad);
            // The first element that fails ends the import.
            if (!ad->parseJSON(element, version, error))
                return false;
        }
    if (const auto& list = json["cfg"]; list.isArray())
        for (const auto& element : list.asArray()) {
            auto cfg = HVAdCfg::insertInManagedObjectContext(*context());
            addCfgsObject(cfg);
            if (!cfg->parseJSON(element, version, error))
                return false;
        }
    return true;
}
