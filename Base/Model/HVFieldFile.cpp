/*
 * Checks that the JSON of a field's file is a dictionary, then lets mapJSON write its attributes,
 * with "tp" going to type and "tb" to thumbnail.
 */
#include "Base/Model/HVFieldFile.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool HVFieldFile::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                            std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"tp", MapperOptions::renamed("type")}, {"tb", MapperOptions::renamed("thumbnail")}};
    return mapJSON(json, *this, &options, version, error);
}
