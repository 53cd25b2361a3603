// Versioned parsing: runs the implementation of an operation for an API version, falling back one version at
// a time from 4 upward (a request for 5 tries 5, 4, 3); 3 and below never fall back.
#pragma once

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Forward.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

// One implementation of a versioned operation: the member function for that version.
template <class Method> struct VersionedMethod {
    unsigned version;
    Method method;
};

// "<Class> has no selector for API <version>" (code 110).
HVError noSelectorError(std::string_view className, unsigned version);
// "<Class> cannot parse <json>" (code 110), the JSON cut after about 2 KB.
HVError unknownParsingErrorWithJSON(std::string_view className, const fnd::Value& json);

// Calls receiver.*method(args..., version found, error) for the implementation of `version` or the one it
// falls back to; writes the no-selector error to `error` (when given) and returns false when there is none.
template <class Receiver, class Method, class... Args>
bool invokeParsingMethod(Receiver& receiver, std::string_view className,
                         std::initializer_list<VersionedMethod<Method>> methods, unsigned version,
                         std::optional<HVError>* error, Args&&... args) {
    for (unsigned tried = version;; --tried) {
        for (const auto& implementation : methods)
            if (implementation.version == tried)
                return (receiver.*implementation.method)(std::forward<Args>(args)..., tried, error);
        if (tried < 4) {
            if (error)
                *error = noSelectorError(className, tried);
            return false;
        }
    }
}

// Writes "<Class> cannot parse <json>" to `error` (when given) and answers false, for `return` in parsers.
inline bool failParsing(std::string_view className, const fnd::Value& json, std::optional<HVError>* error) {
    if (error)
        *error = unknownParsingErrorWithJSON(className, json);
    return false;
}
