// The base of the phone menus: the navigation bar over the menu background, and the info, media and live
// entries that open their only page or a tabs screen (the pages come from the screen registry).
#pragma once

#include "Base/UI/HVTabsController.h"
#include "Modules/Menu/HVMenuViewController.h"

#include <string>
#include <vector>

class HVMenuViewControllerIPhone : public HVMenuViewController, public HVTabsControllerDelegate {
public:
    void goToInfo() override;
    void goToMedia() override;
    void goToLive() override;
    // The statistic, then the analytics page, of a page being shown.
    void sendStatForViewController(HVViewController& page);
    void tabsControllerWillShowViewController(HVViewController& page) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;

private:
    void openPages(const std::string& moduleName, bool withModule);
};
