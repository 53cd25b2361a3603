/*
 * Connects the map screens to the rest of the app without other modules naming their classes.
 * Registration supplies an action for the menu entry, a factory that builds a map screen from
 * given contents, and a presenter for the map module's route messages. The menu action and the
 * slot share the same factory.
 */
#include "Modules/Map/MapScreens.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapModule.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Map/HVMapViewController.h"
#include "Modules/Map/HVMapsViewController.h"
#include "Platform/Foundation/Bundle.h"

namespace {

// Maps go in first, then the pins with the map each belongs to, and the current map last, when the
// screen already has its maps. Without a current map the screen's own choice stands.
std::shared_ptr<HVViewController> makeMapScreen(const HVMapScreenContents& contents) {
    auto screen = std::make_shared<HVMapViewController>();
    for (const auto& map : contents.maps)
        screen->addMap(map);
    for (const auto& [pin, map] : contents.pins)
        screen->addMapPin(pin, map);
    if (contents.currentMap)
        screen->setCurrentMap(contents.currentMap);
    return screen;
}

// The menu's map entry: several maps are listed first, one opens at once.
void openMaps(HVViewController& caller) {
    auto running = caller.event();
    auto module = running ? std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map")) : nullptr;
    // Covers both a caller without an event and an event whose "map" module is absent or of
    // another class: the tap then does nothing.
    if (!module)
        return;
    auto maps = module->maps();
    // With 3 maps the list is pushed and the statistics code recorded; with 1 the map screen opens
    // directly and no code is recorded here. An empty list also takes the direct way.
    if (maps.size() >= 2) {
        caller.addStatCode("MAP");
        caller.pushScreen(std::make_shared<HVMapsViewController>(), &caller);
        return;
    }
    HVMapScreenContents contents;
    contents.maps = std::move(maps);
    caller.pushScreen(makeMapScreen(contents), &caller);
}

void showRouteAlert(const std::string& message) {
    auto alert = std::make_shared<HVAlertView>("", message, fnd::localizedString("global_ok"),
                                               std::vector<std::string>{});
    alert->show();
}

} // namespace

void registerMapScreens(HVScreenRegistry& registry) {
    registry.add("goToMap", [](HVViewController& caller) { openMaps(caller); });
    registry.install<HVMapScreenSlot>(makeMapScreen);
    HVMapModule::setRouteAlertPresenter(showRouteAlert);
}
