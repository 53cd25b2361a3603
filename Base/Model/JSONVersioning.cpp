#include "Base/Model/JSONVersioning.h"

#include <fmt/format.h>

HVError noSelectorError(std::string_view className, unsigned version) {
    return HVError::errorWithCode(110, fmt::format("{} has no selector for API {}", className, version));
}

HVError unknownParsingErrorWithJSON(std::string_view className, const fnd::Value& json) {
    return HVError::errorWithCode(110, fmt::format("{} cannot parse {}", className, json.description()));
}
