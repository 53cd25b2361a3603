#include "Modules/Networking/HVNetworkingViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Modules/Networking/HVMeCardViewController.h"
#include "Modules/Networking/HVNetworkingMeCardsViewController.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"

HVNetworkingViewController::HVNetworkingViewController() {
    auto running = event();
    networkingModule_ =
        std::dynamic_pointer_cast<HVNetworkingModule>(running ? running->moduleWithName("networking") : nullptr);
    setModule(networkingModule_);
    setEntityName("HVNetworkingItem");
    if (networkingModule_)
        setPredicate(store::Predicate::parse("networkingModule == %@", {store::Any(networkingModule_)}));
    setSortDescriptors({store::SortDescriptor("order")});
    if (running)
        setTitle(running->nameForModuleWithName("networking"));
    analytics.xitiSubsite = 3;
    analytics.xitiPage = "Accueil";
}

void HVNetworkingViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto item = std::dynamic_pointer_cast<HVNetworkingItem>(objectAtIndexPath(table, path));
    if (!item)
        return;
    cell.textLabel().setText(item->title());
    cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void HVNetworkingViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (auto item = std::dynamic_pointer_cast<HVNetworkingItem>(objectAtIndexPath(table, path)))
        openEntryWithType(item->type());
}

void HVNetworkingViewController::openEntryWithType(const std::string& type) {
    if (type == "businesscard") {
        auto card = networkingModule_ ? networkingModule_->myMeCard() : nullptr;
        if (card && card->isValid()) {
            pushScreen(std::make_shared<HVMeCardViewController>(), this);
        } else {
            HVMeCardEditViewController::showMeCardEditViewControllerWithDelegate(
                std::static_pointer_cast<HVNetworkingViewController>(shared_from_this()));
        }
    } else if (type == "encounters") {
        pushScreen(std::make_shared<HVNetworkingMeCardsViewController>(), this);
    }
}

void HVNetworkingViewController::didSubmitMeCard(HVMeCardEditViewController&,
                                                 const std::shared_ptr<HVNetworkingMyMeCard>& card) {
    if (card && card->isValid())
        pushScreen(std::make_shared<HVMeCardViewController>(), this);
}
