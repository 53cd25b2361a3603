/*
 * Registers three named actions that push web screens, so a caller needs only the name.
 */
#include "Base/UI/WebScreens.h"

#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVWebLinkViewController.h"
#include "Base/UI/HVWebLinkViewController2.h"

void registerWebScreens(HVScreenRegistry& registry) {
    // The statistics code and the page view go out before the push.
    registry.add("goToWeblink", [](HVViewController& caller) {
        caller.addStatCode("MWLNK");
        caller.services()->sendPage("Accueil", 9, {});
        caller.pushScreen(std::make_shared<HVWebLinkViewController>(), &caller);
    });
    registry.add("goToWwwlink", [](HVViewController& caller) {
        caller.addStatCode("WWWLNK");
        caller.pushScreen(std::make_shared<HVWebLinkViewController2>(), &caller);
    });
    // The controller passed as the second argument, not the caller, is handed to the push as its
    // origin.
    registry.add("goToWebUrl:fromViewController:",
                 [](HVViewController& caller, const std::string& url, HVViewController* from) {
                     caller.pushScreen(webViewControllerWithUrl(url), from);
                 });
}
