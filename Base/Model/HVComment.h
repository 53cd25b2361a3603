// A user's comment on an entity, as the server's social data lists it.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVComment.h"

#include <optional>

class HVComment : public _HVComment {
public:
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
