// The phone menu as a paged grid of icon buttons with their titles under them.
#pragma once

#include "Base/UI/HVGridView.h"
#include "Modules/Menu/HVMenuViewControllerIPhone.h"

class HVMenuButton;
class HVButton;

class HVMenuGridViewControllerIPhone : public HVMenuViewControllerIPhone, public HVGridViewDelegate {
public:
    HVMenuGridViewControllerIPhone();

    std::shared_ptr<HVGridView> gridView() const { return gridView_.lock(); }
    void viewDidLoad() override;
    void eventManagerDidSave(const void* eventManager) override;
    void mainViewDidAdjustLayout();

private:
    fnd::ObserverToken layoutObserver_;
    std::weak_ptr<HVGridView> gridView_;
};

// The shared entry button of the grid layouts and the address of its icon; nothing for an entry a kiosk
// hides.
std::shared_ptr<HVButton> makeMenuEntryButton(HVMenuViewController& menu,
                                              const std::shared_ptr<HVMenuButton>& entry,
                                              const gfx::Font& font, std::string& iconURL);
// The shared grid parameters of the grid layouts.
void configureMenuGrid(HVMenuViewController& menu, HVGridView& grid);
// Empties the grid and adds every entry of the menu again.
void fillMenuGrid(HVMenuViewController& menu, HVGridView& grid);
