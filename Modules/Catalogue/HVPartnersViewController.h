// The partners of the event's information module by name, each opening its card; also a tab of the event
// information screens.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"

class HVInfoModule;

class HVPartnersViewController : public HVBiColorTableViewController {
public:
    // Every partner of the store, by name.
    HVPartnersViewController();
    std::shared_ptr<HVInfoModule> infoModule() const;

    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    // Sends the partner's page, then opens its card.
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};
