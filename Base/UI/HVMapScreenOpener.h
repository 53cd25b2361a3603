// How a screen opens the map screen without including the map module: the module installs a factory in the
// screen registry's slot when it registers its screens, and the screen hands it the maps, the pins on them and
// the map to show first.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class HVMap;
class HVMapPin;
class HVViewController;

struct HVMapScreenContents {
    // Maps the screen may show besides those of the pins.
    std::vector<std::shared_ptr<HVMap>> maps;
    // Each pin with the map it stands on (the map joins the screen's maps).
    std::vector<std::pair<std::shared_ptr<HVMapPin>, std::shared_ptr<HVMap>>> pins;
    // The map shown first; none leaves the choice to the screen.
    std::shared_ptr<HVMap> currentMap;
};

// A new map screen with the contents, not yet shown.
struct HVMapScreenSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVMapScreenContents& contents)>;
    static constexpr const char* what = "the map screen";
};
