// One entry of the networking home: the user's card, the received cards, or a server page named by type.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVNetworkingItem.h"

#include <optional>

class ImportOperation;

class HVNetworkingItem : public _HVNetworkingItem {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
