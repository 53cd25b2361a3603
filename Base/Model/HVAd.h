// One ad: its picture (portrait and landscape addresses joined by ","), what a tap opens, how long it stays.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVAd.h"

#include <optional>

class HVAd : public _HVAd {
public:
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
