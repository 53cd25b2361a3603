// The base of the list screens over one entity of a store: a list table fed by fetched results over the list
// fetch, and a search table fed by a second fetch while the user searches, with sections and their headers,
// an index, the search bar, add and all rows above the list, and changes of the store followed row by row.
// Subclasses configure the fetch and fill cells (configureCell); everything else happens here.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVFetchedResultsController;
class HVTableViewAddCell;
class HVTableViewAllCell;
namespace fnd {
class Timer;
}
namespace store {
class Context;
}

class HVTableViewController : public HVViewController,
                              public store::FetchedResultsDelegate,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::SearchBarDelegate {
public:
    HVTableViewController();
    ~HVTableViewController() override;

    // The list fetch. Setting the entity sets the search entity too.
    const std::string& entityName() const { return entityName_; }
    void setEntityName(const std::string& name);
    const store::PredicatePtr& predicate() const { return predicate_; }
    void setPredicate(store::PredicatePtr predicate);
    const std::vector<store::SortDescriptor>& sortDescriptors() const { return fetchRequest_.sortDescriptors; }
    void setSortDescriptors(std::vector<store::SortDescriptor> descriptors);
    // The key path that names a row's section; none gives one section without headers.
    const std::string& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    void setSectionNameKeyPath(const std::string& keyPath);
    // "cache" and the screen's class name unless set.
    std::string fetchedResultsControllerCacheName() const;
    void setFetchedResultsControllerCacheName(const std::string& name);
    // The length of the index titles, read as a signed number (see HVFetchedResultsController).
    std::uint64_t numberOfCharForSectionIndexTitle() const { return numberOfChar_; }
    void setNumberOfCharForSectionIndexTitle(std::uint64_t count);

    // The search fetch: the search entity, filtered by `compoundPredicate`, at most 50 results.
    const std::string& searchEntityName() const { return searchEntityName_; }
    void setSearchEntityName(const std::string& name);
    const store::PredicatePtr& searchPredicate() const { return searchPredicate_; }
    void setSearchPredicate(store::PredicatePtr predicate);
    const std::vector<store::SortDescriptor>& searchSortDescriptors() const {
        return searchFetchRequest_.sortDescriptors;
    }
    void setSearchSortDescriptors(std::vector<store::SortDescriptor> descriptors);
    // The search predicate when there is one, else the list's: never both, so a search covers the whole
    // search entity; a screen that wants its list's filter in the search builds it into its search predicate.
    const store::PredicatePtr& compoundPredicate() const { return compoundPredicate_; }
    const std::string& searchKey() const { return searchKey_; }
    void setSearchKey(const std::string& key) { searchKey_ = key; }
    const std::string& searchText() const { return searchText_; }
    // Up to 4 characters wait half a second for more typing, longer texts search at once, an empty text
    // empties the results without a fetch.
    void setSearchText(const std::string& text);

    bool allowSearch() const { return allowSearch_; }
    void setAllowSearch(bool allow) { allowSearch_ = allow; }
    bool displayAddCell() const { return displayAddCell_; }
    void setDisplayAddCell(bool display) { displayAddCell_ = display; }
    bool displayAllCell() const { return displayAllCell_; }
    void setDisplayAllCell(bool display) { displayAllCell_ = display; }
    // Store changes reload the whole table instead of animating each change.
    bool reloadAfterChanges() const { return reloadAfterChanges_; }
    void setReloadAfterChanges(bool reload) { reloadAfterChanges_ = reload; }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // Names of cell classes of the cell class registry (HVCellClassRegistry).
    const std::string& cellClass() const { return cellClass_; }
    void setCellClass(const std::string& name) { cellClass_ = name; }
    const std::string& cellToLoad() const { return cellToLoad_; }
    void setCellToLoad(const std::string& name);
    // What rows show while their own image loads; a clear 40-point square unless set.
    const gfx::ImagePtr& placeholder() const { return placeholder_; }
    void setPlaceholder(gfx::ImagePtr image) { placeholder_ = std::move(image); }
    ui::EdgeInsets tableViewInsets() const { return tableViewInsets_; }
    void setTableViewInsets(ui::EdgeInsets insets) { tableViewInsets_ = insets; }

    // The context of both fetches: the running event's main context unless set or overridden.
    virtual std::shared_ptr<store::Context> managedObjectContext();
    void setManagedObjectContext(std::shared_ptr<store::Context> context) { context_ = std::move(context); }
    store::FetchRequest& fetchRequest() { return fetchRequest_; }
    store::FetchRequest& searchFetchRequest() { return searchFetchRequest_; }
    // Made and fetched on first use; a failed fetch is logged and gives nothing that time, and the controller
    // kept then serves an empty list until it is dropped.
    std::shared_ptr<HVFetchedResultsController> fetchedResultsController();
    std::shared_ptr<HVFetchedResultsController> searchFetchedResultsController();
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<ui::TableView> searchTableView() const { return searchTableView_; }
    std::shared_ptr<ui::View> headerView() const { return headerView_; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_.lock(); }
    std::shared_ptr<HVTableViewAddCell> addCell() const { return addCell_.lock(); }
    std::shared_ptr<HVTableViewAllCell> allCell() const { return allCell_.lock(); }

    // Hooks.
    // Fills a cell of either table (read the object with fetchedResultsControllerForTableView).
    virtual void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path);
    // Searches `searchText` in `searchKey` (case and diacritics ignored).
    virtual void searchOp();
    // The keyboard's search button.
    virtual void searchButtonClicked() {}

    // Drops both fetched results and reloads the tables that are shown.
    void reload();
    std::shared_ptr<HVFetchedResultsController> fetchedResultsControllerForTableView(const ui::TableView& table);
    std::shared_ptr<ui::TableView> tableViewForFetchedResultsController(const store::FetchedResultsController& c);
    // The object of a row of either table, or none.
    store::ObjectPtr objectAtIndexPath(const ui::TableView& table, ui::IndexPath path);
    // Writes the text into the search bar without starting a search.
    void searchBarSetText(const std::string& text);
    // Builds the tables when missing and the header every time.
    void createDefaultTableViews();
    // The screen's class name: the cells' reuse identifier and the default cache name.
    std::string screenClassName() const;

    // Life cycle.
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Table data source and delegate.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    ui::ViewPtr viewForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    int sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                            ui::IndexPath path) override;

    // Fetched results.
    void controllerWillChangeContent(store::FetchedResultsController& controller) override;
    void controllerDidChangeSection(store::FetchedResultsController& controller, const store::SectionInfo& info,
                                    std::size_t index, store::ResultsChange change) override;
    void controllerDidChangeObject(store::FetchedResultsController& controller, const store::ObjectPtr& object,
                                   std::optional<store::IndexPath> oldPath, store::ResultsChange change,
                                   std::optional<store::IndexPath> newPath) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    // Search bar.
    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidEndEditing(ui::SearchBar& bar) override;
    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

private:
    std::shared_ptr<HVFetchedResultsController> makeController(const store::FetchRequest& request,
                                                               const std::string& sectionNameKeyPath,
                                                               const std::string& cacheName);
    bool fetch(HVFetchedResultsController& controller);
    std::shared_ptr<ui::TableView> makeTable(const gfx::Rect& frame) const;
    void updateCompoundPredicate();
    void cancelPendingSearch();
    // Puts one table in the other's place as the main view's content view, with the header.
    void swapTables(const std::shared_ptr<ui::TableView>& from, const std::shared_ptr<ui::TableView>& to);
    std::shared_ptr<HVTableViewController> self();

    std::string entityName_, searchEntityName_;
    store::PredicatePtr predicate_, searchPredicate_, compoundPredicate_;
    std::string sectionNameKeyPath_;
    std::optional<std::string> cacheName_;
    std::uint64_t numberOfChar_ = 0;
    std::string searchKey_ = "name";
    std::string searchText_;
    bool allowSearch_ = false, displayAddCell_ = false, displayAllCell_ = false;
    bool reloadAfterChanges_ = false;
    double rowHeight_ = 50;
    std::string cellClass_, cellToLoad_;
    gfx::ImagePtr placeholder_;
    ui::EdgeInsets tableViewInsets_;
    std::shared_ptr<store::Context> context_;
    store::FetchRequest fetchRequest_, searchFetchRequest_;
    std::shared_ptr<HVFetchedResultsController> fetchedResultsController_, searchFetchedResultsController_;
    std::shared_ptr<ui::TableView> tableView_, searchTableView_;
    std::shared_ptr<ui::View> headerView_;
    std::weak_ptr<ui::SearchBar> searchBar_;
    std::weak_ptr<HVTableViewAddCell> addCell_;
    std::weak_ptr<HVTableViewAllCell> allCell_;
    std::shared_ptr<fnd::Timer> searchTimer_;
};
