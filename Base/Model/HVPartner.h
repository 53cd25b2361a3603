// A partner of the event (sponsor, organiser) with its contact data; owned by the info module.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVPartner.h"

#include <optional>

class ImportOperation;

class HVPartner : public _HVPartner {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
