/*
 * Reads the photo booth's settings and answers questions about them. Parsing applies the module's
 * own JSON first and the nested "settings" second, then corrects the texts that are switched off
 * and packs the overlay addresses into one stored string. overlayStrings splits that string again,
 * so both sides must use the same separator. The two sending questions compare the stored
 * sendPhoto text without regard to case.
 */
#include "Base/Model/HVPhotoBoothModule.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

#include <algorithm>
#include <cctype>

namespace {

// A control character, so that the commas or spaces an address may hold do not split it.
constexpr char overlaySeparator = 30;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only a number equal to zero counts as switched off; an absent value or a text does not.
bool isFalseNumber(const fnd::Value& value) {
    return value.isNumber() && !value.boolValue();
}

} // namespace

bool HVPhotoBoothModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error) ||
        !mapJSON(json, *this, nullptr, version, error))
        return false;
    // Follows the mapping above so that "tp" has the last word on the name; anything but a text
    // clears it.
    setName(json["tp"].isText() ? json["tp"] : fnd::Value());
    const auto& settings = json["settings"];
    if (!settings.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"_id", MapperOptions::renamed("id")},
                               {"cguPhotomatonText", MapperOptions::renamed("cguText")},
                               {"introPhotomatonText", MapperOptions::renamed("introText")},
                               {"sendPicture", MapperOptions::renamed("sendPhoto")}};
    if (!mapJSON(settings, *this, &options, version, error))
        return false;
    // Has to come after the settings are mapped, since that mapping may just have filled the text
    // being cleared.
    if (isFalseNumber(settings["cguPhotomaton"]))
        setCguText(fnd::Value());
    if (isFalseNumber(settings["introPhotomaton"]))
        setIntroText(fnd::Value());
    if (const auto& pictures = settings["tabPicture"]; pictures.isArray()) {
        std::string joined;
        bool first = true;
        for (const auto& picture : pictures.asArray()) {
            if (!picture.isDictionary() || !picture["url"].isText())
                continue;
            const auto& address = picture["url"].asText();
            // Registers the picture with the import's files to load; without an import operation
            // the address is still stored.
            if (parser)
                parser->filesToLoad().emplace(address);
            if (!first)
                joined += overlaySeparator;
            joined += address;
            first = false;
        }
        // An array without a usable address stores an empty text, which overlayStrings reports as
        // nothing. Without an array the overlays are not touched here.
        setOverlays(fnd::Value(joined));
    }
    return true;
}

std::optional<std::vector<std::string>> HVPhotoBoothModule::overlayStrings() const {
    const auto text = overlays();
    if (text.empty())
        return std::nullopt;
    return componentsSeparatedBy(text, overlaySeparator);
}

bool HVPhotoBoothModule::sendPhotoOnShare() const {
    return lowercased(sendPhoto()) == "shared";
}

bool HVPhotoBoothModule::sendPhotoOnShareAndSave() const {
    return lowercased(sendPhoto()) == "all";
}
