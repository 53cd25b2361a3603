// ======== SCREENS NOT BUILT YET ========
// The operations of the module dispatch, the links and the ad targets (and the pages of the modules with
// several pages) that no module library registers yet. An issue that registers one of them removes its line
// here: ScreenRegistryTest fails while a line names something that is registered, so the list only shrinks.
#pragma once

#include <set>
#include <string>

inline const std::set<std::string> screensNotBuiltYet = {};
