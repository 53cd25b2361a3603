// A filter of a generic entity module's list, made from one piece of the module's filter string.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVEntityFilter.h"

#include <optional>
#include <string_view>

class HVEntityFilter : public _HVEntityFilter {
public:
    // Between the filters of a module's filter string, and between the fields of one filter.
    static constexpr char kFilterSeparator = 29;
    static constexpr char kFieldSeparator = 30;

    // Version 3: type, name[, field description]. Version 4: type, name, identifier[, "true"].
    bool parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                     std::int32_t priority, unsigned version, std::optional<HVError>* error);

private:
    bool v3_parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                        std::int32_t priority, unsigned version, std::optional<HVError>* error);
    bool v4_parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                        std::int32_t priority, unsigned version, std::optional<HVError>* error);
};
