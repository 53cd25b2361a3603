/*
 * Fills a field description from its JSON element. parseJSON picks the versioned method for the
 * import's version, and that method turns away anything but a dictionary before mapJSON writes the
 * attributes. The two versioned methods differ only in their option tables, which pair short JSON
 * keys with attribute names.
 */
#include "Base/Model/HVFieldDescription.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool HVFieldDescription::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    using Method =
        bool (HVFieldDescription::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    // The arguments listed after error reach the chosen method first, with version and error
    // behind them, so a new versioned method must end in those two parameters.
    return invokeParsingMethod(*this, entityName(),
                               {VersionedMethod<Method>{3, &HVFieldDescription::v3_parseJSON},
                                {4, &HVFieldDescription::v4_parseJSON}},
                               version, error, json, parser);
}

bool HVFieldDescription::v3_parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                      std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Built on the first call and kept for the life of the process; the heap object behind the
    // reference is never destroyed, so no destructor runs at exit.
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"sc", MapperOptions::renamed("searchable")}, {"tp", MapperOptions::renamed("type")},
        {"tg", MapperOptions::renamed("target")},     {"tgmod", MapperOptions::renamed("targetModule")},
        {"_id", MapperOptions::renamed("id")},        {"tt", MapperOptions::renamed("name")}};
    return mapJSON(json, *this, &options, version, error);
}

bool HVFieldDescription::v4_parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                      std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // Unlike version 3, there is no renaming for "_id" or "tt" here.
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"sc", MapperOptions::renamed("searchable")},
                               {"tp", MapperOptions::renamed("type")},
                               {"tg", MapperOptions::renamed("target")},
                               {"tgmod", MapperOptions::renamed("targetModule")}};
    return mapJSON(json, *this, &options, version, error);
}
