/*
 * Registers the "goToCredits" action, which counts the visit in both statistics channels and then
 * presents the credits screen, wrapped in a modal navigation stack of its own, over the screen
 * that asked for it.
 */
#include "Base/App/AppScreens.h"

#include "Base/App/HVCreditsViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"

void registerAppScreens(HVScreenRegistry& registry) {
    // The about screen flips in over the calling screen itself.
    registry.add("goToCredits", [](HVViewController& caller) {
        caller.addStatCode("INFO");
        caller.services()->sendPage("A_propos", 15, {});
        auto modal = HVModalNavigationController::make(std::make_shared<HVCreditsViewController>());
        modal->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
        caller.presentViewController(modal, true);
    });
}
