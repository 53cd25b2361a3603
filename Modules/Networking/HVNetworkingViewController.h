// The networking home: the networking module's entries in their order; the own card ("businesscard") and
// the received cards ("encounters") open from here.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Modules/Networking/HVMeCardEditViewController.h"

#include <memory>
#include <string>

class HVNetworkingModule;

class HVNetworkingViewController : public HVBiColorTableViewController,
                                   public HVMeCardEditViewControllerDelegate {
public:
    HVNetworkingViewController();

    const std::shared_ptr<HVNetworkingModule>& networkingModule() const { return networkingModule_; }

    // The screen of an entry's type: the own card (the card form first while the card is not valid), the
    // received cards.
    void openEntryWithType(const std::string& type);

    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didSubmitMeCard(HVMeCardEditViewController& form,
                         const std::shared_ptr<HVNetworkingMyMeCard>& card) override;

private:
    std::shared_ptr<HVNetworkingModule> networkingModule_;
};
