// The base of the pad menus: the menu stays on screen for the whole visit and shows every screen opened from
// it as a panel beside the others in its upper area (the panels view), and the info, media and live entries
// offer a popover of their pages.
#pragma once

#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Modules/Menu/HVPanelsView.h"

#include <memory>
#include <string>
#include <vector>

class HVPopOverContentViewController;
namespace ui {
class PopoverController;
}

class HVMenuViewControllerIPad : public HVMenuViewController, public HVPanelStack {
public:
    // Slides of the panels.
    static constexpr double PushSlideDuration = 0.3;
    static constexpr double PushSettleDuration = 0.1;
    static constexpr double PushOvershoot = 20;
    static constexpr double PopDuration = 0.33;
    // The width of a panel whose screen asks for none.
    static constexpr double DefaultPanelWidth = 320;

    HVMenuViewControllerIPad();
    ~HVMenuViewControllerIPad() override;

    // The panel stack.
    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                            ui::ViewController* fromViewController) override;
    std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
    // Closes the last panel by sliding it out by the right edge.
    virtual std::shared_ptr<ui::ViewController> popViewControllerWithAnimation();
    std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const ui::ViewController* target,
                                                                         bool animated) override;
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const override { return panels_; }
    ui::ViewController& panelMenu() override { return *this; }
    // Sizes a panel's view by its screen's panel width (0: 320 points, up to 1: a fraction of the area, above
    // 1: points).
    void resizePanelview(ui::View& view, double panelWidth);

    std::shared_ptr<HVPanelsView> panelsView() const { return panelsView_; }
    // While a push closes the panels right of its from-screen.
    bool isPushingViewController() const { return pushing_; }
    // The open popover of choices.
    std::shared_ptr<ui::PopoverController> popOverController() const { return popOverController_; }

    // The orientations the menu and every open panel allow.
    unsigned supportedInterfaceOrientations() const override;

    // The info, media and live entries: a popover of the module's pages (one runs at once, none does nothing).
    void goToInfo() override;
    void goToMedia() override;
    void goToLive() override;
    // Shows the choices under the entry tapped last.
    void showChoices(const std::shared_ptr<HVPopOverContentViewController>& table);
    // Dismisses the popover of choices, if any.
    void closePopOver();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void openChoices(const std::string& moduleName);
    void panelDidArrive(const std::shared_ptr<ui::ViewController>& panel);
    void removePanel(const std::shared_ptr<ui::ViewController>& panel);

    std::vector<std::shared_ptr<ui::ViewController>> panels_;
    std::shared_ptr<HVPanelsView> panelsView_;
    bool pushing_ = false;
    // Set while a sheet presented over the menu covers it (a sign-in, the comments, the code reader): the
    // panels that opened it are still the visitor's when it closes.
    bool coveredBySheet_ = false;

protected:
    std::shared_ptr<ui::PopoverController> popOverController_;
};
