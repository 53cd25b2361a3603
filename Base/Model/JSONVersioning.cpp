#include "Base/Model/JSONVersioning.h"

#include "Platform/Foundation/JSONErrorLocation.h"
#include "Platform/Foundation/Value.h"

#include <fmt/format.h>

HVError noSelectorError(std::string_view className, unsigned version) {
    return HVError::errorWithCode(110, fmt::format("{} has no selector for API {}", className, version));
}

HVError unknownParsingErrorWithJSON(std::string_view className, const fnd::Value& json) {
    // The start of the value only: it may be a whole event.
    return HVError::errorWithCode(110, fmt::format("{} cannot parse {}", className, fnd::excerptOfValue(json)));
}
