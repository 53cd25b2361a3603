/*
 * Imports one exhibitor and derives its list keys on saving. The import maps the plain attributes
 * first, then replaces categories, identifier lists and locations; a failure in the attributes
 * stops it before any of these links are touched.
 */
#include "Base/Model/HVExhibitor.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorLocation.h"

bool HVExhibitor::parseJSON(const fnd::Value& json, ImportOperation* parser,
                            catalogue::Dictionary<HVExhibitorCategory>& categories, unsigned version,
                            std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"tel", MapperOptions::renamed("phone")}, {"web", MapperOptions::renamed("website")}};
    if (!catalogue::mapAttributes(json, *this, &options, version, error))
        return false;
    // Works with the dictionary handed in by the module's import, which has to be filled before
    // the exhibitors are parsed.
    catalogue::replaceCategories(*this, json, categories);
    // Pairs of JSON key and attribute: "lns" goes into entities.
    catalogue::setIdentifierLists(*this, json,
                                  {{"conferences", "conferences"},
                                   {"products", "products"},
                                   {"speakers", "speakers"},
                                   {"lns", "entities"}});
    return catalogue::replaceLocations<HVExhibitorLocation>(*this, json, parser, version, error);
}

std::string HVExhibitor::location() const {
    return stringWithString1(hall(), stand(), ", ");
}

void HVExhibitor::willSave() {
    // Built once, from the entity of the first exhibitor saved, and reused for all later ones.
    static const catalogue::ItemKeys keys(entity(), true,
                                          {{"country", "sectionCountry"}, {"hall", "sectionHall"}});
    catalogue::deriveItemKeys(*this, keys);
}
