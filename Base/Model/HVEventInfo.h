// What describes an event (name, dates, place, sponsor, disclaimer, analytics): the event itself and the
// entries of the event catalogue.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVEventInfo.h"

#include <optional>

class ImportOperation;

class HVEventInfo : public _HVEventInfo {
public:
    // Maps an event information object; not versioned (HVEvent's own parse is).
    virtual bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error);
};
