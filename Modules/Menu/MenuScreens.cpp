#include "Modules/Menu/MenuScreens.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Menu/HVLaunchersViewController.h"
#include "Modules/Menu/HVMenuViewController.h"

void registerMenuScreens(HVScreenRegistry& registry) {
    registry.setMenuFactory([](const std::string& type) -> std::shared_ptr<ui::ViewController> {
        return HVMenuViewController::viewControllerWithType(type);
    });
    // The top bar's search: the options panel, with the focus in its search field.
    registry.add("goToSearch", [](HVViewController& caller) { caller.options.goToSearch(); });
    // The list of an "events-launcher" module with two launchers or more.
    registry.add("goToLauncherModule:",
                 [](HVViewController& caller, const std::string& moduleId, HVViewController*) {
                     auto ev = caller.event();
                     auto module =
                         ev ? std::dynamic_pointer_cast<HVLauncherModule>(ev->moduleWithId(moduleId)) : nullptr;
                     if (module)
                         caller.pushScreen(std::make_shared<HVLaunchersViewController>(module), &caller);
                 });
}
