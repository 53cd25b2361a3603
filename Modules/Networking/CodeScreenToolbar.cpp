/*
 * Builds the tool bar items for a code screen and shows or hides the bar through the screen's
 * navigation controller; the flexible items on both sides are what keep the button centred.
 */
#include "Modules/Networking/CodeScreenToolbar.h"

#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

std::vector<ui::BarButtonItemPtr> modifyToolbarItems(HVViewController& screen, std::function<void()> edit) {
    return {HVViewController::flexibleBarButtomItem(),
            screen.barButtonItemWithTitle(fnd::localizedString("global_modify"), std::move(edit)),
            HVViewController::flexibleBarButtomItem()};
}

void showCodeToolbar(HVViewController& screen, bool shown, bool animated) {
    // A screen outside a navigation controller has no such bar, so the call does nothing.
    if (auto* navigation = screen.navigationController()) {
        navigation->setToolbarHidden(!shown, animated);
        navigation->toolbar().setTranslucent(shown);
    }
}
