/*
 * Finds the card maker for a stored item by climbing its entity's parents, and pushes that card
 * from a tapped list row.
 */
#include "Base/UI/HVCatalogueOpeners.h"

#include "Base/UI/HVTableViewController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"

std::shared_ptr<HVViewController> cardViewControllerWithItem(const store::ObjectPtr& item, const std::string& action) {
    if (!item)
        return nullptr;
    auto registry = HVScreenRegistry::shared();
    // The item's own entity is tried first, so its maker wins over a parent's.
    for (const store::Entity* entity = &item->entity(); entity; entity = entity->parent()) {
        if (registry->opener<HVCardSlot>(entity->name()))
            return registry->makeFor<HVCardSlot>(entity->name(), HVCardRequest{item, action});
    }
    registry->reportMissing(std::string(HVCardSlot::what) + " of " + item->entity().name());
    return nullptr;
}

void pushCardOfRow(HVTableViewController& screen, ui::TableView& table, ui::IndexPath path) {
    auto card = cardViewControllerWithItem(screen.objectAtIndexPath(table, path));
    if (!card) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // A screen can show its list and its search results in two tables; the path is only valid in
    // the tapped one.
    auto owner = &table == screen.searchTableView().get() ? screen.searchTableView() : screen.tableView();
    card->onDeallocDeselectRowAtIndexPath(path, owner);
    screen.pushScreen(card, &screen);
}
