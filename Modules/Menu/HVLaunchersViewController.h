// The other events an "events-launcher" module offers, by name; a tap launches the chosen event.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"

#include <memory>

class HVLauncherModule;

class HVLaunchersViewController : public HVBiColorTableViewController {
public:
    explicit HVLaunchersViewController(const std::shared_ptr<HVLauncherModule>& module);

    HVScreenRole screenRole() const override { return HVScreenRole::Launchers; }
    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};
