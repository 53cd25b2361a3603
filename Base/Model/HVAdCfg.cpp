/*
 * Fills an ad placement from its JSON dictionary through mapDictionary.
 */
#include "Base/Model/HVAdCfg.h"

#include "Base/Model/DictionaryMapping.h"

bool HVAdCfg::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}
