// One ad placement: the module whose screens show it, top or bottom, its ads and how often they rotate.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVAdCfg.h"

#include <optional>

class HVAdCfg : public _HVAdCfg {
public:
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
