// The base of the phone menus: the navigation bar over the menu background, and the info, media and live
// entries that open their only page or a tabs screen.
#pragma once

#include "Base/UI/HVTabsController.h"
#include "Modules/Menu/HVMenuViewController.h"

#include <functional>
#include <string>
#include <vector>

// The pages of a module with several pages ("info", "media", "live"), made by the module's own screens.
using HVMenuPagesProvider =
    std::function<std::vector<std::shared_ptr<HVViewController>>(HVMenuViewController& menu)>;

class HVMenuViewControllerIPhone : public HVMenuViewController, public HVTabsControllerDelegate {
public:
    static void registerPagesProvider(const std::string& moduleName, HVMenuPagesProvider provider);
    static void unregisterPagesProvider(const std::string& moduleName);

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
