#include "Base/Model/HVSpeakerModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVSpeaker.h"

bool HVSpeakerModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    const fnd::Value& list = json["speakers"];
    if (!list.isDictionary())
        return true;
    auto speakers = catalogue::dictionaryOf(this->speakers());
    bool parsed = catalogue::applyItemDelta<HVSpeaker>(
        list, *context(), speakers, [this](const auto& speaker) { addSpeakersObject(speaker); },
        [this](const auto& speaker) { removeSpeakersObject(speaker); },
        [&](const auto& speaker, const fnd::Value& element, std::optional<HVError>* failure) {
            return speaker->parseJSON(element, parser, version, failure);
        },
        error);
    if (!parsed)
        return false;
    catalogue::readListSettings(*this, list, {"headh", "sort"});
    return true;
}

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
