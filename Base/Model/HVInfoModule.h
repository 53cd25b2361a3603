// The event's information ("info"): description, directions to the venue and the partners.
#pragma once

#include "Base/Model/HVModule.h"
#include "Base/Model/_HVInfoModule.h"

class HVInfoModule : public _HVInfoModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
