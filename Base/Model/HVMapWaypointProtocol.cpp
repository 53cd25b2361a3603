/*
 * Builds the default location name from the virtual getters, so held values count too.
 */
#include "Base/Model/HVMapWaypointProtocol.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVMap.h"

std::string HVMapWaypointProtocol::defaultLocationName() {
    auto map = waypointMap();
    return stringWithString1(map ? map->title() : std::string(), waypointName(), " / ");
}
