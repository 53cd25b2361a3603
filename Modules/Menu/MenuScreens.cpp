#include "Modules/Menu/MenuScreens.h"

#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Menu/HVMenuViewController.h"

void registerMenuScreens(HVScreenRegistry& registry) {
    registry.setMenuFactory([](const std::string& type) -> std::shared_ptr<ui::ViewController> {
        return HVMenuViewController::viewControllerWithType(type);
    });
}
