// One live page of the live module; `module` names the page ("twitter", "wall" or "news").
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVLiveItem.h"

#include <optional>

class ImportOperation;

class HVLiveItem : public _HVLiveItem {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
