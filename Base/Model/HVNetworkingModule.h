// The networking module: how attendees connect and exchange cards, and the entries of the networking home.
#pragma once

#include "Base/Model/_HVNetworkingModule.h"

class HVNetworkingModule : public _HVNetworkingModule {
public:
    // Rebuilds the items: the three built-in entries, then those of "items" from order 3.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
