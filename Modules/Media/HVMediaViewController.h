// The media items of one type as a list of tall rows (the videos of the menu or of a category): each row a
// large thumbnail and the name, faded in the first time it scrolls into view. A tap sends the analytics
// page of the item and opens it (HVMediaItems).
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVMediaCategory;
class HVMedium;

class HVMediaViewController : public HVViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public store::FetchedResultsDelegate {
public:
    explicit HVMediaViewController(std::string type);

    const std::string& type() const { return type_; }
    const std::shared_ptr<HVMediaCategory>& category() const { return category_; }
    // The category shown; none for every item of the type. Set before the view loads.
    void setCategory(std::shared_ptr<HVMediaCategory> category) { category_ = std::move(category); }
    std::shared_ptr<HVModule> mediaModule() const { return mediaModule_; }
    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return results_;
    }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The highest row already faded in, and its section.
    std::int32_t currentMaxDisplayedCell() const { return currentMaxDisplayedCell_; }
    std::int32_t currentMaxDisplayedSection() const { return currentMaxDisplayedSection_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::string type_;
    std::shared_ptr<HVMediaCategory> category_;
    std::shared_ptr<HVModule> mediaModule_;
    std::shared_ptr<ui::TableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
    std::shared_ptr<store::FetchedResultsController> results_;
    std::int32_t currentMaxDisplayedCell_ = 0;
    std::int32_t currentMaxDisplayedSection_ = 0;
};
