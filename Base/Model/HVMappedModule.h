// A module whose own JSON is a flat dictionary mapped onto its attributes after the common module parse.
#pragma once

#include "Base/Model/HVModule.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/KeyMapper.h"
#include "Base/Model/ObjectMapping.h"

// The common module parse, the dictionary check and the module's identifier: how every module parse opens.
bool parseModuleBase(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                     std::optional<HVError>* error);
// parseModuleBase, then the whole dictionary mapped with `options`.
bool parseMappedModule(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                       const MapperOptionTable* options, std::optional<HVError>* error);

template <class MachineClass> class HVMappedModule : public MachineClass {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override {
        return parseMappedModule(*this, json, parser, version, mappingOptions(), error);
    }

protected:
    virtual const MapperOptionTable* mappingOptions() const { return nullptr; }
};
