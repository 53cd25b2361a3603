// The mapping of a flat dictionary onto an object's attributes, shared by the entities whose JSON is one.
#pragma once

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Forward.h"
#include "Platform/Store/Forward.h"

#include <optional>
#include <string_view>

// A dictionary mapped without options; anything else fails.
bool mapDictionary(store::Object& object, std::string_view className, const fnd::Value& json,
                   unsigned version, std::optional<HVError>* error);
