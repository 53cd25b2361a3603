/*
 * Imports the speaker list: the shared module step runs first and can end the import, then the
 * "speakers" items are parsed one by one.
 */
#include "Base/Model/HVSpeakerModule.h"

#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVSpeaker.h"

bool HVSpeakerModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, false))
        return false;
    return catalogue::parseItems(
        *this, json, "speakers", speakers(), [this](const auto& speaker) { addSpeakersObject(speaker); },
        [this](const auto& speaker) { removeSpeakersObject(speaker); },
        [&](const auto& speaker, const fnd::Value& element, std::optional<HVError>* failure) {
            // Each speaker reads its own element with the module's parser and version, and reports
            // through `failure`.
            return speaker->parseJSON(element, parser, version, failure);
        },
        {"headh", "sort"}, error);
}
