/*
 * Wires the program's screens together at start: it fills a screen registry with the core, web and
 * compiled-in module screens, then gives the application delegate a factory for its root
 * navigation stack. The module calls stand under the same macros as their includes, so a module
 * left out of the build needs neither its header nor its library. This has to run before the
 * delegate launches, because the delegate reads the factory while it builds its stack.
 */
#include "Apps/sarvik/SarvikScreens.h"

#include "Base/App/AppScreens.h"
#include "Base/App/HVAppDelegate.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/WebScreens.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

// Each module library declares its one registration function in Modules/<Name>/<Name>Screens.h; the build
// defines SARVIK_MODULE_<NAME> for each module library that exists.
#ifdef SARVIK_MODULE_MENU
#include "Modules/Menu/MenuScreens.h"
#endif
#ifdef SARVIK_MODULE_CATALOGUE
#include "Modules/Catalogue/CatalogueScreens.h"
#endif
#ifdef SARVIK_MODULE_ENTITIES
#include "Modules/Entities/EntitiesScreens.h"
#endif
#ifdef SARVIK_MODULE_MAP
#include "Modules/Map/MapScreens.h"
#endif
#ifdef SARVIK_MODULE_ACCOUNTS
#include "Modules/Accounts/AccountsScreens.h"
#endif
#ifdef SARVIK_MODULE_NOTES
#include "Modules/Notes/NotesScreens.h"
#endif
#ifdef SARVIK_MODULE_VISIT
#include "Modules/Visit/VisitScreens.h"
#endif
#ifdef SARVIK_MODULE_NETWORKING
#include "Modules/Networking/NetworkingScreens.h"
#endif
#ifdef SARVIK_MODULE_MEDIA
#include "Modules/Media/MediaScreens.h"
#endif

namespace sarvik {

void installScreens() {
    installScreens(*HVScreenRegistry::shared());
}

void installScreens(HVScreenRegistry& registry) {
    registerAppScreens(registry);
    registerWebScreens(registry);
#ifdef SARVIK_MODULE_MENU
    registerMenuScreens(registry);
#endif
#ifdef SARVIK_MODULE_CATALOGUE
    registerCatalogueScreens(registry);
#endif
#ifdef SARVIK_MODULE_ENTITIES
    registerEntitiesScreens(registry);
#endif
#ifdef SARVIK_MODULE_MAP
    registerMapScreens(registry);
#endif
#ifdef SARVIK_MODULE_ACCOUNTS
    registerAccountsScreens(registry);
#endif
#ifdef SARVIK_MODULE_NOTES
    registerNotesScreens(registry);
#endif
#ifdef SARVIK_MODULE_VISIT
    registerVisitScreens(registry);
#endif
#ifdef SARVIK_MODULE_NETWORKING
    registerNetworkingScreens(registry);
#endif
#ifdef SARVIK_MODULE_MEDIA
    registerMediaScreens(registry);
#endif
    // The factory is process-wide, unlike the registry passed in, so a call with a separate
    // registry replaces it too. The idiom is read when the stack is built, not here: main installs
    // the screens before it names the device.
    HVAppDelegate::setNavigationFactory(
        [](const std::shared_ptr<ui::ViewController>& root) -> std::shared_ptr<ui::NavigationController> {
            if (ui::Screen::main().idiom() == ui::Idiom::Pad)
                return HVNavigationControllerIPad::make(root);
            return HVNavigationControllerIPhone::make(root);
        });
}

} // namespace sarvik
