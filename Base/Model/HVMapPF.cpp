/*
 * Fills the frame from a JSON dictionary with the generic mapper, where "origin" and "size" need
 * transformers to become a point and a size; anything but a dictionary fails before an attribute
 * is touched.
 */
#include "Base/Model/HVMapPF.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"

bool HVMapPF::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                        std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"origin", MapperOptions::transformer(transformers::point())},
        {"size", MapperOptions::transformer(transformers::size())},
    };
    return mapJSON(json, *this, &options, version, error);
}
