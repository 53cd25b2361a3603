// What the exhibitor and product lists share: the module's sorting modes and the highlighted and my-visit
// toggles, an optional category, rows with the item's icon and visit button, and the item's card on a tap.
#pragma once

#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVItemsTableViewController.h"

#include <memory>
#include <string>

class HVModule;
class HVVisit;

class HVCatalogueItemsViewController : public HVItemsTableViewController {
public:
    // The list of the event's module of that name, over that entity.
    HVCatalogueItemsViewController(const std::string& moduleName, const std::string& entityName);

    store::ObjectPtr listCategory() const override { return category_; }
    std::shared_ptr<HVModule> visitModule() const { return visitModule_; }
    std::shared_ptr<HVVisit> visit() const { return visit_; }

    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    void setListCategory(store::ObjectPtr category) { category_ = std::move(category); }

private:
    store::ObjectPtr category_;
    std::shared_ptr<HVModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
};
