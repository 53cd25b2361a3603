/*
 * Fills a speaker from its JSON dictionary in two steps, the plain attributes first and the
 * identifier lists after them; JSON of another type or an attribute that fails ends it before any
 * list is set.
 */
#include "Base/Model/HVSpeaker.h"

#include "Base/Model/CatalogueImport.h"

bool HVSpeaker::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                          std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!catalogue::mapAttributes(json, *this, nullptr, version, error))
        return false;
    catalogue::setIdentifierLists(*this, json,
                                  {{"conferences", "conferences"},
                                   {"exhibitors", "exhibitors"},
                                   {"products", "products"},
                                   {"lns", "entities"}});
    return true;
}
