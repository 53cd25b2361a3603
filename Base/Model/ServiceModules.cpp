// The imports of the ads and the small service modules.
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVAd.h"
#include "Base/Model/HVAdCfg.h"
#include "Base/Model/HVAdModule.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVLiveItem.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"

#include <algorithm>
#include <cctype>

namespace {

// parseJSON joins the picture addresses with this character and overlayStrings splits them by it.
// Texts already stored were joined with it, so another value here would no longer split them.
constexpr char overlaySeparator = 30;

// Works byte by byte. The unsigned char parameter matters because std::tolower is undefined for
// the negative values a plain char can hold.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// True only for an explicit false or 0: a missing key, a null or a text is no number, so it does
// not count as switched off.
bool isFalseNumber(const fnd::Value& value) {
    return value.isNumber() && !value.boolValue();
}

// A dictionary mapped without options; anything else fails.
bool mapDictionary(store::Object& object, std::string_view className, const fnd::Value& json,
                   unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(className, json, error);
    return mapJSON(json, object, nullptr, version, error);
}

} // namespace

bool parseModuleBase(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                     std::optional<HVError>* error) {
    // The qualified name runs the base version. A virtual call would reach the override in
    // HVPhotoBoothModule, which calls this function again, without end.
    if (!module.HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(module.entity().name(), json, error);
    return mapModuleIdentifier(module, json, version, error);
}

// The options apply only to the second step. That step is skipped when the base part fails, so the
// module's own keys are not mapped then.
bool parseMappedModule(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                       const MapperOptionTable* options, std::optional<HVError>* error) {
    return parseModuleBase(module, json, parser, version, error) &&
           mapJSON(json, module, options, version, error);
}

const MapperOptionTable* HVBadgeModule::mappingOptions() const {
    // Static because the caller receives a pointer: the table is built on the first call and
    // outlives every module.
    static const MapperOptionTable options{{"name", MapperOptions::ignored()}};
    return &options;
}

// ---- Photo booth

bool HVPhotoBoothModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error) ||
        !mapJSON(json, *this, nullptr, version, error))
        return false;
    // Runs after the mapping, so the text under "tp" replaces a name mapped from the top level;
    // without such a text the name is cleared.
    setName(json["tp"].isText() ? json["tp"] : fnd::Value());
    const auto& settings = json["settings"];
    // The settings are mandatory: anything but a dictionary fails the import, even though the top
    // level has mapped.
    if (!settings.isDictionary())
        return failParsing(entityName(), json, error);
    // The settings are mapped onto the same object as the top level and after it, so where both
    // fill one attribute the settings win. The "_id" here lands in id, over a value set there
    // earlier.
    static const MapperOptionTable options{{"_id", MapperOptions::renamed("id")},
                                           {"cguPhotomatonText", MapperOptions::renamed("cguText")},
                                           {"introPhotomatonText", MapperOptions::renamed("introText")},
                                           {"sendPicture", MapperOptions::renamed("sendPhoto")}};
    if (!mapJSON(settings, *this, &options, version, error))
        return false;
    // Must follow the mapping, which has just filled the text. With "cguPhotomaton" 0 and
    // "cguPhotomatonText" "Terms", cguText is first "Terms" and then cleared; without the flag the
    // text stays.
    if (isFalseNumber(settings["cguPhotomaton"]))
        setCguText(fnd::Value());
    if (isFalseNumber(settings["introPhotomaton"]))
        setIntroText(fnd::Value());
    // Without an array the overlays keep their former value. An array with no usable picture
    // stores an empty text, which overlayStrings answers with nullopt.
    if (const auto& pictures = settings["tabPicture"]; pictures.isArray()) {
        std::string joined;
        bool first = true;
        for (const auto& picture : pictures.asArray()) {
            if (!picture.isDictionary() || !picture["url"].isText())
                continue;
            const auto& address = picture["url"].asText();
            // The parser may be null: the addresses are then stored but not listed for loading.
            if (parser)
                parser->filesToLoad().insert(address);
            // A flag rather than a test for an empty joined text, so that an empty first address
            // keeps its place: "" and "a" join to a separator followed by "a", which is still two
            // pieces.
            if (!first)
                joined += overlaySeparator;
            joined += address;
            first = false;
        }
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
    // Letter case does not matter. A value of "all" answers false here, so a caller interested in
    // any sending must ask sendPhotoOnShareAndSave too.
    return lowercased(sendPhoto()) == "shared";
}

bool HVPhotoBoothModule::sendPhotoOnShareAndSave() const {
    return lowercased(sendPhoto()) == "all";
}

// ---- Live

bool HVLiveModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error) {
    // The items go even when the element is not a dictionary; the import fails then.
    if (json.isDictionary() && !HVModule::parseJSON(json, parser, version, error))
        return false;
    // Comes before the inserts below; after them it would delete the new items as well.
    for (const auto& item : items())
        context()->deleteObject(item);
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapModuleIdentifier(*this, json, version, error))
        return false;
    // At most one item for each of these keys, in this order. A key whose element is no dictionary
    // gets none: with "twitter" a dictionary and "wall" null, only the twitter item is made.
    for (const char* key : {"twitter", "wall", "news"}) {
        const auto& element = json[key];
        if (!element.isDictionary())
            continue;
        auto item = HVLiveItem::insertInManagedObjectContext(*context());
        // A page whose own fields do not map is still listed under its key.
        std::optional<HVError> ignored;
        item->parseJSON(element, parser, version, &ignored);
        // Set after the element is mapped, so that a "module" member inside it cannot replace the
        // key.
        item->setModule(fnd::Value(key));
        addItemsObject(item);
    }
    return true;
}

bool HVLiveItem::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                           std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}

// ---- Ads

bool HVAdModule::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(json, *this, nullptr, version, error))
        return false;
    // The old ads and configurations go only once the module itself has mapped: a failure above
    // leaves them in place. A failure below comes after their deletion.
    for (const auto& ad : ads())
        context()->deleteObject(ad);
    for (const auto& cfg : cfgs())
        context()->deleteObject(cfg);
    if (const auto& list = json["list"]; list.isArray())
        for (const auto& element : list.asArray()) {
            auto ad = HVAd::insertInManagedObjectContext(*context());
            addAdsObject(ad);
            // Unlike a live item, one ad that does not map fails the whole import, and the
            // elements after it are not read.
            if (!ad->parseJSON(element, version, error))
                return false;
        }
    if (const auto& list = json["cfg"]; list.isArray())
        for (const auto& element : list.asArray()) {
            auto cfg = HVAdCfg::insertInManagedObjectContext(*context());
            addCfgsObject(cfg);
            if (!cfg->parseJSON(element, version, error))
                return false;
        }
    return true;
}

bool HVAd::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}

bool HVAdCfg::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    return mapDictionary(*this, entityName(), json, version, error);
}
