/*
 * Imports the programme in three steps: the part common to modules, the categories, then the
 * conferences listed under "schedulers". A step that fails ends the import with false, and the
 * later ones do not run.
 */
#include "Base/Model/HVConferenceModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"

void HVConferenceModule::fillDictionary(catalogue::Dictionary<HVConferenceCategory>& dictionary,
                                        const std::shared_ptr<HVConferenceCategory>& category) {
    catalogue::fillDictionary(dictionary, category);
}

bool HVConferenceModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, false))
        return false;
    // Lives only for this call. It goes to parseCategories first, because the conferences read
    // afterwards are parsed with it.
    catalogue::Dictionary<HVConferenceCategory> categories;
    if (!catalogue::parseCategories(*this, json, parser, categories, version, error))
        return false;
    return catalogue::parseItems(
        *this, json, "schedulers", conferences(),
        [this](const auto& conference) { addConferencesObject(conference); },
        [this](const auto& conference) { removeConferencesObject(conference); },
        [&](const auto& conference, const fnd::Value& element, std::optional<HVError>* failure) {
            // Uses the caller's parser and the local dictionary by reference, so this callback
            // must not outlive the call.
            return conference->parseJSON(element, parser, categories, version, failure);
        },
        {"sort"}, error);
}
