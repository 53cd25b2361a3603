// The demo event's beacon module: triggers on the beacons of the shipped configuration's region.
#pragma once

#include "Platform/Foundation/Value.h"

namespace demoevent {

// `infoPlist`: the application's configuration, whose link key seals the triggers' links.
fnd::Value beaconModule(const std::string& infoPlist);

} // namespace demoevent
