/*
 * Holds what modules share: finding their title and visibility through the event, and reading the
 * common "design" and "settings" members. The module reaches its event, and the event's menu then
 * answers whether a button opens it. Derived parses call parseJSON first and map their identifier
 * separately.
 */
#include "Base/Model/HVModule.h"

#include "Base/Model/HVDesignModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVModuleSetting.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"

bool HVModule::activated() const {
    auto event = this->event();
    if (!event)
        return false;
    // The cast gives null when the event has no "menu" module or when it is of another class; the
    // module then counts as not activated.
    auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu"));
    return menu && menu->containsModuleNamed(name());
}

std::string HVModule::fieldDescription() const {
    auto event = this->event();
    if (!event)
        return {};
    auto identifier = id();
    return identifier.empty() ? event->nameForModuleWithName(name()) : event->nameForModuleWithId(identifier);
}

bool HVModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                         std::optional<HVError>* error) {
    // Cancelling is not an error: the parse returns true with nothing read and the error
    // untouched, so callers cannot take true as proof that json is a dictionary.
    if (parser && parser->isCancelled())
        return true;
    if (!json.isDictionary())
        return failParsing(entity().name(), json, error);
    if (const auto& designJSON = json["design"]; designJSON.isDictionary()) {
        auto design = this->design();
        // An existing design is updated in place; one is created only the first time, and a
        // missing "design" member leaves it alone.
        if (!design) {
            design = HVDesignModule::insertInManagedObjectContext(*context());
            setDesign(design);
        }
        if (!design->parseJSON(designJSON, parser, version, error))
            return false;
    }
    // An array replaces all settings, so an empty one clears them, while a missing member keeps
    // them.
    if (const auto& settingsJSON = json["settings"]; settingsJSON.isArray()) {
        // Removed settings are deleted: nothing else refers to them.
        for (const auto& setting : settings())
            context()->deleteObject(setting);
        for (const auto& element : settingsJSON.asArray()) {
            auto setting = HVModuleSetting::insertInManagedObjectContext(*context());
            addSettingsObject(setting);
            if (!setting->parseJSON(element, parser, version, error))
                return false;
        }
    }
    return true;
}

bool mapModuleIdentifier(HVModule& module, const fnd::Value& json, unsigned version,
                         std::optional<HVError>* error) {
    ObjectMapperTarget target(module);
    return mapper::mapToObject(json, target, "id", nullptr, version, error);
}
