#include "Base/Model/HVInfoModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVPartner.h"

bool HVInfoModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, true))
        return false;
    const fnd::Value& partners = json["partners"];
    if (!partners.isArray())
        return true;
    // The list replaces the partners as a whole; an id the server gives a partner opens its card by id.
    for (const auto& partner : this->partners())
        context()->deleteObject(partner);
    removePartners(this->partners());
    for (const fnd::Value& element : partners.asArray()) {
        auto partner = HVPartner::insertInManagedObjectContext(*context());
        addPartnersObject(partner);
        if (!partner->parseJSON(element, parser, version, error))
            return false;
    }
    return true;
}
