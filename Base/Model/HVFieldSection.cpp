/*
 * Reads a section of a detail layout and the field descriptions nested in it. The method chosen by
 * version first maps the section's own attributes, then parseDescriptions rebuilds the list from
 * "f". The same version is handed down, so the nested descriptions are read by the rules of the
 * same import.
 */
#include "Base/Model/HVFieldSection.h"

#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVFieldSection::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    using Method =
        bool (HVFieldSection::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVFieldSection::v3_parseJSON}, {4, &HVFieldSection::v4_parseJSON}},
        version, error, json, parser);
}

bool HVFieldSection::v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"col", MapperOptions::renamed("columns")}, {"tt", MapperOptions::renamed("name")}};
    // The && keeps the present descriptions untouched when the section's own attributes fail to
    // map.
    return mapJSON(json, *this, &options, version, error) && parseDescriptions(json, parser, version, error);
}

bool HVFieldSection::v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"col", MapperOptions::renamed("columns")}};
    return mapJSON(json, *this, &options, version, error) && parseDescriptions(json, parser, version, error);
}

bool HVFieldSection::parseDescriptions(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                       std::optional<HVError>* error) {
    const auto& list = json["f"];
    // Anything but an array under "f" keeps the present descriptions and counts as success, while
    // an empty array detaches them all.
    if (!list.isArray())
        return true;
    // Replaced descriptions are only detached: fields of entities not listed again still name them.
    removeEntityFieldDescriptions(entityFieldDescriptions());
    std::int32_t position = 0;
    for (const auto& element : list.asArray()) {
        auto description = HVFieldDescription::insertInManagedObjectContext(*context());
        // Attached before it is parsed, so a failing element already belongs to the section when
        // the method returns false.
        addEntityFieldDescriptionsObject(description);
        if (!description->parseJSON(element, parser, version, error))
            return false;
        // Set after parsing, so the array index wins over a prio that parsing may have written:
        // three elements get 0, 1 and 2.
        description->setPrioValue(position++);
    }
    return true;
}
