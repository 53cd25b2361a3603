/*
 * Fills an ad from its JSON dictionary by way of mapDictionary.
 */
#include "Base/Model/HVAd.h"

#include "Base/Model/DictionaryMapping.h"

bool HVAd::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}
