// The "events-launcher" module: other events the user can open from this one.
#pragma once

#include "Base/Model/_HVLauncherModule.h"

class HVLauncherModule : public _HVLauncherModule {
public:
    // Replaces every launcher by those of "list".
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
