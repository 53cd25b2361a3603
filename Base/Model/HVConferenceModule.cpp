#include "Base/Model/HVConferenceModule.h"

#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"

void HVConferenceModule::fillDictionary(catalogue::Dictionary<HVConferenceCategory>& dictionary,
                                        const std::shared_ptr<HVConferenceCategory>& category) {
    catalogue::fillDictionary(dictionary, category);
}

bool HVConferenceModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);

    catalogue::Dictionary<HVConferenceCategory> categories;
    for (const auto& category : this->categories())
        fillDictionary(categories, category);
    if (!catalogue::parseCategoryDelta(*this, json, parser, categories, version, error))
        return false;

    const fnd::Value& list = json["schedulers"];
    if (!list.isDictionary())
        return true;
    auto conferences = catalogue::dictionaryOf(this->conferences());
    bool parsed = catalogue::applyItemDelta<HVConference>(
        list, *context(), conferences, [this](const auto& conference) { addConferencesObject(conference); },
        [this](const auto& conference) { removeConferencesObject(conference); },
        [&](const auto& conference, const fnd::Value& element, std::optional<HVError>* failure) {
            return conference->parseJSON(element, parser, categories, version, failure);
        },
        error);
    if (!parsed)
        return false;
    catalogue::readListSettings(*this, list, {"sort"});
    return true;
}
