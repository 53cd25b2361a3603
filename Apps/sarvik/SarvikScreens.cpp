#include "Apps/sarvik/SarvikScreens.h"

#include "Base/App/HVAppDelegate.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/UI/NavigationController.h"

namespace sarvik {

void installScreens() {
    HVAppDelegate::setMenuFactory([](const std::string& type) -> std::shared_ptr<ui::ViewController> {
        return HVMenuViewController::viewControllerWithType(type);
    });
    HVAppDelegate::setNavigationFactory(
        [](const std::shared_ptr<ui::ViewController>& root) -> std::shared_ptr<ui::NavigationController> {
            return HVNavigationControllerIPhone::make(root);
        });
}

} // namespace sarvik
