#include "Modules/Map/MapScreens.h"

// The map engine alone has no screen yet: the map screens register here when they come.
void registerMapScreens(HVScreenRegistry&) {}
