/*
 * Maps the JSON through mapDictionary, whose result goes back to the caller unchanged.
 */
#include "Base/Model/HVLiveItem.h"

#include "Base/Model/DictionaryMapping.h"

bool HVLiveItem::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                           std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}
