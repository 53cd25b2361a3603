// The generic entity modules of the demo event ("lns"), in the form of API version 3 or 4: between them
// every field type, action, filter kind and sorting mode that the import reads.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace demoevent {

struct EntityModuleCounts {
    int news = 0, partners = 0, startups = 0;
};

// The picture of an action's control, by the action's type ("unfav" for the favourite's remove state), and
// the mark it shows.
inline std::string actionIconName(const std::string& type) {
    return "action_" + type + ".png";
}
struct ActionIcon {
    const char* type;
    const char* mark;
};
inline constexpr ActionIcon actionIcons[] = {{"share", "S"}, {"note", "N"},  {"fav", "+"},   {"unfav", "-"},
                                             {"loc", "L"},   {"addCt", "C"}, {"addCd", "B"}, {"toc", "T"}};

// Writes an instant (seconds since 1970) as the version's dates.
using DateWriter = std::function<fnd::Value(std::int64_t seconds)>;

// Version 4: the modules JSON's "lns" array. Version 3: the list of a version-3 modules JSON, each element
// {"type": "lns", "data": {...}}.
fnd::Value entityModules(const EntityModuleCounts& counts, unsigned version, const DateWriter& date,
                         std::int64_t firstDay, const std::string& baseURL);

} // namespace demoevent
