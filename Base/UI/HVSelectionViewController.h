// A modal one-choice list: an optional message above items that draw their own title, icon and accessory.
// A tap chooses an item and closes the screen; the delegate hears of the choice once the screen has gone.
#pragma once

#include "Base/UI/HVSelectableItem.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVSelectionViewController : public HVViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    std::weak_ptr<HVSelectionViewControllerDelegate> delegate;
    // In display order; a null item gives an empty row.
    std::vector<std::shared_ptr<HVSelectableItem>> items;
    // Shown above the items, in a section of its own.
    std::string message;
    const std::shared_ptr<HVSelectableItem>& selectedItem() const { return selectedItem_; }
    // A choice made on the user's behalf: the screen closes as soon as it is shown.
    void setSelectedItem(std::shared_ptr<HVSelectableItem> item) { selectedItem_ = std::move(item); }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    ui::EdgeInsets tableViewInsets() const { return tableViewInsets_; }
    void setTableViewInsets(ui::EdgeInsets insets) { tableViewInsets_ = insets; }

    ~HVSelectionViewController() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return message.empty() ? 1 : 2; }
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    bool isMessageSection(int section) const { return !message.empty() && section == 0; }

    std::shared_ptr<HVSelectableItem> selectedItem_;
    std::weak_ptr<ui::TableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
    bool told_ = false;
};
