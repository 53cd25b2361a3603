// The speakers of the programme ("speaker") and the settings of their list.
#pragma once

#include "Base/Model/HVModule.h"
#include "Base/Model/_HVSpeakerModule.h"

class HVSpeakerModule : public _HVSpeakerModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
