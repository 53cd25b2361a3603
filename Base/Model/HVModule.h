// A module of an event (menu, content lists, map, ...): the parent of every module entity, with the common
// part of every module's JSON (design and settings).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVModule.h"

#include <optional>

class ImportOperation;

class HVModule;
// Maps the module's "id" member, as every module's own parse does.
bool mapModuleIdentifier(HVModule& module, const fnd::Value& json, unsigned version,
                         std::optional<HVError>* error);

class HVModule : public _HVModule {
public:
    // Whether the event's menu offers this module.
    bool activated() const;
    // The display name: the menu's title for the module's identifier, else for its name.
    std::string fieldDescription() const;

    // The module's own parse; every module calls HVModule::parseJSON first.
    virtual bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error);
};

// A module whose own content is not read yet: the common parse and its identifier.
template <class MachineClass> class HVPlainModule : public MachineClass {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override {
        return HVModule::parseJSON(json, parser, version, error) &&
               mapModuleIdentifier(*this, json, version, error);
    }
};
