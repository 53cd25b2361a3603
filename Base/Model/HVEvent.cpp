#include "Base/Model/HVEvent.h"

#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMediaModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNotification.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/Model/HVProductModule.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "Base/Model/HVSpeakerModule.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Model/HVWebLinkModule.h"
#include "Base/Model/HVWebLinkModule2.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

template <class T> std::shared_ptr<HVModule> insertModule(store::Context& context) {
    return T::insertInManagedObjectContext(context);
}

// The module name table, in its order. Built at compile time: nothing to construct under concurrent use.
constexpr HVModuleClass moduleTable[] = {
    {"menu", "HVMenuModule", &insertModule<HVMenuModule>},
    {"info", "HVInfoModule", &insertModule<HVInfoModule>},
    {"weblink", "HVWebLinkModule", &insertModule<HVWebLinkModule>},
    {"wwwlink", "HVWebLinkModule2", &insertModule<HVWebLinkModule2>},
    {"exhibitor", "HVExhibitorModule", &insertModule<HVExhibitorModule>},
    {"photobooth", "HVPhotoBoothModule", &insertModule<HVPhotoBoothModule>},
    {"product", "HVProductModule", &insertModule<HVProductModule>},
    {"speaker", "HVSpeakerModule", &insertModule<HVSpeakerModule>},
    {"scheduler", "HVConferenceModule", &insertModule<HVConferenceModule>},
    {"media", "HVMediaModule", &insertModule<HVMediaModule>},
    {"visit", "HVVisitModule", &insertModule<HVVisitModule>},
    {"badge", "HVBadgeModule", &insertModule<HVBadgeModule>},
    {"live", "HVLiveModule", &insertModule<HVLiveModule>},
    {"map", "HVMapModule", &insertModule<HVMapModule>},
    {"networking", "HVNetworkingModule", &insertModule<HVNetworkingModule>},
    {"myagenda", "HVMyAgendaModule", &insertModule<HVMyAgendaModule>},
    {"lns", "HVEntityModule", &insertModule<HVEntityModule>},
    {"events-launcher", "HVLauncherModule", &insertModule<HVLauncherModule>},
    {"beacon", "HVBeaconModule", &insertModule<HVBeaconModule>},
};

bool isEntityModule(const HVModule& module) {
    return dynamic_cast<const HVEntityModule*>(&module) != nullptr;
}

std::shared_ptr<HVMenuModule> menuOf(const HVEvent& event) {
    return std::dynamic_pointer_cast<HVMenuModule>(event.moduleWithName("menu"));
}

bool fail(std::optional<HVError>* error, HVError e) {
    if (error)
        *error = std::move(e);
    return false;
}

} // namespace

// ---- Module table and lookups

const std::vector<std::string_view>& HVEvent::moduleNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& entry : moduleTable)
            out.push_back(entry.moduleName);
        return out;
    }();
    return names;
}

const HVModuleClass* HVEvent::moduleClassWithModuleName(std::string_view name) {
    for (const auto& entry : moduleTable)
        if (entry.moduleName == name)
            return &entry;
    return nullptr;
}

std::vector<std::pair<std::string_view, const HVModuleClass*>>
HVEvent::moduleNamesAndModuleClassesArrayWithModuleNames(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::string_view, const HVModuleClass*>> out;
    for (auto name : names)
        if (const auto* moduleClass = moduleClassWithModuleName(name))
            out.emplace_back(moduleClass->moduleName, moduleClass);
    return out;
}

std::shared_ptr<HVModule> HVEvent::moduleWithName(std::string_view name) const {
    for (const auto& module : modules())
        if (!isEntityModule(*module) && module->name() == name)
            return module;
    return nullptr;
}

std::shared_ptr<HVModule> HVEvent::moduleWithId(std::string_view identifier) const {
    for (const auto& module : modules())
        if (module->id() == identifier)
            return module;
    return nullptr;
}

std::shared_ptr<HVEntityModule> HVEvent::entityModuleWithId(std::string_view identifier) const {
    for (const auto& module : modules())
        if (module->id() == identifier)
            if (auto entityModule = std::dynamic_pointer_cast<HVEntityModule>(module))
                return entityModule;
    return nullptr;
}

std::vector<std::shared_ptr<HVEntityModule>> HVEvent::entityModules() const {
    std::vector<std::shared_ptr<HVEntityModule>> out;
    for (const auto& module : modules())
        if (auto entityModule = std::dynamic_pointer_cast<HVEntityModule>(module))
            out.push_back(entityModule);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->title() < b->title(); });
    return out;
}

std::shared_ptr<HVMenuButton> HVEvent::menuButton(bool byIdentifier, std::string_view value,
                                                  bool needsIcon) const {
    auto menu = menuOf(*this);
    if (!menu)
        return nullptr;
    for (const auto& button : menu->menuButtons())
        if ((byIdentifier ? button->moduleId() : button->module()) == value &&
            (!needsIcon || !button->icon().empty()))
            return button;
    return nullptr;
}

std::string HVEvent::nameForModuleWithName(std::string_view name) const {
    auto button = menuButton(false, name, false);
    return button ? button->title() : std::string();
}

std::string HVEvent::nameForModuleWithId(std::string_view identifier) const {
    auto button = menuButton(true, identifier, false);
    return button ? button->title() : std::string();
}

std::string HVEvent::iconForModuleWithName(std::string_view name) const {
    auto button = menuButton(false, name, true);
    return button ? button->icon() : icon();
}

std::string HVEvent::iconForModuleWithId(std::string_view identifier) const {
    auto button = menuButton(true, identifier, true);
    return button ? button->icon() : icon();
}

bool HVEvent::hasModuleWithName(std::string_view name) const {
    if (name != "confi" && !moduleWithName(name))
        return false;
    auto menu = menuOf(*this);
    if (!menu)
        return false;
    for (const auto& button : menu->menuButtons())
        if (button->module() == name)
            return true;
    for (const auto& button : menu->topButtons())
        if (button->module() == name)
            return true;
    return false;
}

// ---- Event JSON

std::shared_ptr<HVDefaultDesignMenu> HVEvent::ensureDesignMenu() {
    auto design = designMenu();
    if (!design) {
        design = HVDefaultDesignMenu::insertInManagedObjectContext(*context());
        setDesignMenu(design);
    }
    return design;
}

std::shared_ptr<HVDefaultDesignModule> HVEvent::ensureDesignModule() {
    auto design = designModule();
    if (!design) {
        design = HVDefaultDesignModule::insertInManagedObjectContext(*context());
        setDesignModule(design);
    }
    return design;
}

bool HVEvent::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                        std::optional<HVError>* error) {
    setParserVersionValue(std::int32_t(version));
    using Method = bool (HVEvent::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVEvent::v3_parseJSON}, {4, &HVEvent::v4_parseJSON}}, version, error,
        json, parser);
}

bool HVEvent::v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (const auto& message = json["error"]; message.isText())
        return fail(error, HVError::errorWithCode(110, std::string(message.asText())));
    const auto& eventJSON = json["event"];
    if (!eventJSON.isDictionary())
        return failParsing(entityName(), json, error);
    if (!mapJSON(eventJSON, *this, nullptr, version, error))
        return false;
    if (parser && parser->isCancelled())
        return true;
    if (const auto& data = eventJSON["data"]; data.isDictionary())
        if (!HVEventInfo::parseJSON(data, parser, version, error))
            return false;
    if (const auto* designJSON = eventJSON.find("designMenu"))
        if (!ensureDesignMenu()->parseJSON(*designJSON, parser, version, error))
            return false;
    if (const auto* designJSON = eventJSON.find("designModule"))
        if (!ensureDesignModule()->parseJSON(*designJSON, parser, version, error))
            return false;
    if (!parseModulesWithEventJSON(eventJSON, parser, version, error))
        return false;
    if (parser && parser->isPad() && borneValue()) {
        if (const auto& saverJSON = eventJSON["screensaver"]; saverJSON.isDictionary()) {
            if (parser)
                parser->setState(nameForModuleWithName("screensaver"));
            auto saver = moduleWithName("screensaver");
            if (!saver) {
                saver = HVScreenSaverModule::insertInManagedObjectContext(*context());
                saver->setName("screensaver");
                addModulesObject(saver);
            }
            if (!saver->parseJSON(saverJSON, parser, 3, error))
                return false;
        }
    }
    if (const auto& resources = eventJSON["ressources"]; resources.isDictionary() && parser) {
        for (const auto& file : resources["load"].asArray())
            if (file.isText())
                parser->filesToLoad().insert(std::string(file.asText()));
        for (const auto& file : resources["del"].asArray())
            if (file.isText())
                parser->filesToDelete().insert(std::string(file.asText()));
    }
    return true;
}

bool HVEvent::v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!HVEventInfo::parseJSON(json, parser, version, error))
        return false;
    auto splashText = splash();
    if (splashText.empty() || !parser)
        return true;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = splashText.find(',', start);
        parts.push_back(splashText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.size() <= 2)
        for (auto& part : parts)
            parser->filesToLoad().insert(std::move(part));
    return true;
}

bool HVEvent::parseModulesWithEventJSON(const fnd::Value& eventJSON, ImportOperation* parser,
                                        unsigned version, std::optional<HVError>* error) {
    for (const auto& entry : moduleTable)
        if (!parseModuleWithName(entry.moduleName, entry, eventJSON, parser, version, error))
            return false;
    return true;
}

bool HVEvent::parseModuleWithName(std::string_view name, const HVModuleClass& moduleClass,
                                  const fnd::Value& eventJSON, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    const auto& moduleJSON = eventJSON[name];
    if (!moduleJSON.isDictionary())
        return true;
    if (parser)
        parser->setState(nameForModuleWithName(name));
    auto module = moduleWithName(name);
    if (!module) {
        module = moduleClass.insert(*context());
        module->setName(fnd::Value(name));
        addModulesObject(module);
    }
    return module->parseJSON(moduleJSON, parser, version, error);
}

// ---- Modules JSON

bool HVEvent::parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    using Method = bool (HVEvent::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVEvent::v3_parseModulesJSON}, {4, &HVEvent::v4_parseModulesJSON}},
        version, error, json, parser);
}

bool HVEvent::parseModulesJSON(fnd::Value&& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error) {
    // Only the modules by name of version 4 come in parts worth letting go early.
    if (version < 4 || !json.isDictionary() || !json["modules"].isDictionary())
        return parseModulesJSON(std::as_const(json), parser, version, error);
    fnd::Value modules = std::exchange(json.mutableDictionary().slot("modules"), fnd::Value());
    if (!v4_parseModulesHeader(json, parser, 4, error))
        return false;
    fnd::Dictionary& lists = modules.mutableDictionary();
    for (const auto& name : lists.keys()) {
        const fnd::Value list = std::exchange(lists.slot(name), fnd::Value());
        if (!parseModulesWithName(name, list, parser, 4, error))
            return false;
    }
    return true;
}

bool HVEvent::parseModulesJSON(const fnd::Value& head, fnd::JSONParts& modules, ImportOperation* parser,
                               std::optional<HVError>* error, std::string* readError) {
    if (!v4_parseModulesHeader(head, parser, 4, error))
        return false;
    for (std::size_t i = 0; i < modules.partCount(); ++i) {
        // A cancelled import reads no further kind: the caller reports the cancellation.
        if (parser && parser->isCancelled())
            return true;
        std::string message;
        const fnd::Value list = modules.take(i, &message);
        if (!message.empty()) {
            if (readError)
                *readError = std::move(message);
            return false;
        }
        if (!parseModulesWithName(modules.partKey(i), list, parser, 4, error))
            return false;
    }
    return true;
}

bool HVEvent::v4_parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!v4_parseModulesHeader(json, parser, version, error))
        return false;
    const auto& modulesJSON = json["modules"];
    if (modulesJSON.isDictionary()) {
        for (const auto& [name, list] : modulesJSON.asDictionary())
            if (!parseModulesWithName(name, list, parser, version, error))
                return false;
        return true;
    }
    if (modulesJSON.isArray())
        return v3_parseModulesJSON(json, parser, 3, error);
    return failParsing(entityName(), json, error);
}

bool HVEvent::v4_parseModulesHeader(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                    std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    auto event = parser && parser->event() ? parser->event() : self<HVEvent>();
    if (const auto& modulesVersion = json["version"]; modulesVersion.isNumber()) {
        // Through the mapper, so that a version beyond the attribute's range is refused like a wrong type.
        ObjectMapperTarget target(*event);
        if (!mapper::setProperty(target, "modulesVersion", modulesVersion, error))
            return false;
    }
    if (const auto& infos = json["infos"]; infos.isDictionary())
        if (!parseJSON(infos, parser, version, error))
            return false;
    if (const auto& designJSON = json["design"]; designJSON.isDictionary())
        if (!ensureDesignModule()->parseJSON(designJSON, parser, version, error))
            return false;
    if (const auto& startup = json["startup"]; startup.isDictionary()) {
        // Stored as they come.
        setStartupModule(startup["module"]);
        setStartupModuleId(startup["moduleId"]);
    }
    return true;
}

bool HVEvent::parseModulesWithName(std::string_view name, const fnd::Value& modulesArray,
                                   ImportOperation* parser, unsigned version, std::optional<HVError>* error) {
    const auto* moduleClass = moduleClassWithModuleName(name);
    if (!moduleClass)
        return true;
    for (const auto& element : modulesArray.asArray()) {
        if (!element.isDictionary())
            return failParsing(entityName(), element, error);
        const fnd::Value* identifier = nullptr;
        if (element["id"].isText())
            identifier = &element["id"];
        else if (element["_id"].isText())
            identifier = &element["_id"];
        else
            return true;
        if (parser)
            parser->setState(nameForModuleWithName(name));
        auto module = moduleWithId(identifier->asText());
        if (!module) {
            module = moduleClass->insert(*context());
            module->setName(fnd::Value(name));
            // Matched by this identifier at the next import, also when the module's own parse does not map
            // it.
            module->setId(*identifier);
            addModulesObject(module);
        }
        if (!module->parseJSON(element, parser, version, error))
            return false;
    }
    return true;
}

bool HVEvent::v3_parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    auto event = parser && parser->event() ? parser->event() : self<HVEvent>();
    if (const auto& modulesVersion = json["version"]; modulesVersion.isNumber()) {
        // Through the mapper, so that a version beyond the attribute's range is refused like a wrong type.
        ObjectMapperTarget target(*event);
        if (!mapper::setProperty(target, "modulesVersion", modulesVersion, error))
            return false;
    }
    const auto& list = json["modules"];
    if (!list.isArray())
        return true;
    std::unordered_map<std::string, std::shared_ptr<HVEntityModule>> lookup;
    for (const auto& module : modules())
        if (auto entityModule = std::dynamic_pointer_cast<HVEntityModule>(module))
            lookup.emplace(entityModule->id(), entityModule);
    for (const auto& element : list.asArray()) {
        const auto& data = element["data"];
        if (!element.isDictionary() || !data.isDictionary())
            continue;
        const auto& identifier = data["id"];
        std::shared_ptr<HVEntityModule> module;
        if (identifier.isText())
            if (auto found = lookup.find(std::string(identifier.asText())); found != lookup.end())
                module = found->second;
        if (!module) {
            module = HVEntityModule::insertInManagedObjectContext(*context());
            if (identifier.isText()) {
                module->setId(identifier);
                lookup.emplace(identifier.asText(), module);
            }
            addModulesObject(module);
        }
        if (!module->parseJSON(element, parser, version, error))
            return false;
    }
    return true;
}

// ---- Notifications

bool HVEvent::parseNotificationsJSON(const fnd::Value& json, unsigned version,
                                     std::optional<HVError>* error) {
    if (!json.isArray())
        return failParsing(entityName(), json, error);
    std::unordered_map<std::string, std::shared_ptr<HVNotification>> lookup;
    for (const auto& notification : notifications())
        if (auto identifier = notification->id(); !identifier.empty())
            lookup.emplace(identifier, notification);
    for (const auto& element : json.asArray()) {
        if (!element.isDictionary())
            continue;
        std::shared_ptr<HVNotification> notification;
        if (element["id"].isText())
            if (auto found = lookup.find(std::string(element["id"].asText())); found != lookup.end())
                notification = found->second;
        if (!notification) {
            notification = HVNotification::insertInManagedObjectContext(*context());
            notification->setEvent(self<HVEvent>());
            notification->setUnreadValue(true);
            notification->setHiddenValue(false);
            if (element["id"].isText())
                lookup.emplace(element["id"].asText(), notification);
        }
        if (!notification->parseJSON(element, version, error))
            return false;
    }
    return true;
}
