// The root object of an event store: the event's information, its modules, default designs and
// notifications, the module lookups every screen uses, and where every import starts.
#pragma once

#include "Base/Model/HVModuleClass.h"
#include "Base/Model/_HVEvent.h"

#include <string_view>
#include <utility>
#include <vector>

class HVModule;
class HVEntityModule;
class HVMenuButton;
namespace fnd {
class JSONParts;
}

class HVEvent : public _HVEvent {
public:
    // The 19 module names of the table, in its order.
    static const std::vector<std::string_view>& moduleNames();
    static const HVModuleClass* moduleClassWithModuleName(std::string_view name);
    // Names of the table with their classes, in the order given; names outside the table are left out.
    static std::vector<std::pair<std::string_view, const HVModuleClass*>>
    moduleNamesAndModuleClassesArrayWithModuleNames(const std::vector<std::string_view>& names);

    // A module of that name that is not an entity module.
    std::shared_ptr<HVModule> moduleWithName(std::string_view name) const;
    // A module of any kind with that identifier.
    std::shared_ptr<HVModule> moduleWithId(std::string_view identifier) const;
    std::shared_ptr<HVEntityModule> entityModuleWithId(std::string_view identifier) const;
    // The entity modules sorted by title.
    std::vector<std::shared_ptr<HVEntityModule>> entityModules() const;
    // The menu's title and icon for a module; "" when the menu has none (the icon falls back on the event's).
    std::string nameForModuleWithName(std::string_view name) const;
    std::string nameForModuleWithId(std::string_view identifier) const;
    std::string iconForModuleWithName(std::string_view name) const;
    std::string iconForModuleWithId(std::string_view identifier) const;
    bool hasModuleWithName(std::string_view name) const;

    // The default designs, created on first need.
    std::shared_ptr<HVDefaultDesignMenu> ensureDesignMenu();
    std::shared_ptr<HVDefaultDesignModule> ensureDesignModule();

    // The event JSON (version 3) or the event information of the modules JSON (version 4); records the
    // version in parserVersion.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
    // The modules JSON: version 4 (modules by name), version 3 (a list of entity modules).
    bool parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                          std::optional<HVError>* error);
    // The same, taking the values: each module's part goes as soon as its objects are made (where no one else
    // holds it), so that a large event never holds all of its values and all of its objects at once.
    bool parseModulesJSON(fnd::Value&& json, ImportOperation* parser, unsigned version,
                          std::optional<HVError>* error);
    // Version 4 from a text split at "modules" (fnd::JSONParts): `head` holds what stands beside the modules,
    // and each kind's modules are read only when their turn comes, so that their values never all exist at
    // once. A part that is no valid JSON ends the import, with its reason in *readError.
    bool parseModulesJSON(const fnd::Value& head, fnd::JSONParts& modules, ImportOperation* parser,
                          std::optional<HVError>* error, std::string* readError);
    // The server's list of notifications; new ones start unread and not hidden.
    bool parseNotificationsJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);

    // The module walks of the imports.
    bool parseModulesWithEventJSON(const fnd::Value& eventJSON, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error);
    bool parseModuleWithName(std::string_view name, const HVModuleClass& moduleClass,
                             const fnd::Value& eventJSON, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error);
    bool parseModulesWithName(std::string_view name, const fnd::Value& modulesArray, ImportOperation* parser,
                              unsigned version, std::optional<HVError>* error);

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v3_parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error);
    bool v4_parseModulesJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error);
    // What version 4 holds beside its modules.
    bool v4_parseModulesHeader(const fnd::Value& json, ImportOperation* parser, unsigned version,
                               std::optional<HVError>* error);
    std::shared_ptr<HVMenuButton> menuButton(bool byIdentifier, std::string_view value, bool needsIcon) const;
};
