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
    const std::string& entityName() const { return m_entityName; }
    void setEntityName(const std::string& name);
    const store::PredicatePtr& predicate() const { return m_predicate; }
    void setPredicate(store::PredicatePtr predicate);
    const std::vector<store::SortDescriptor>& sortDescriptors() const { return m_fetchRequest.sortDescriptors; }
    void setSortDescriptors(std::vector<store::SortDescriptor> descriptors);
    // The key path that names a row's section; none gives one section without headers.
    const std::string& sectionNameKeyPath() const { return m_sectionNameKeyPath; }
    void setSectionNameKeyPath(const std::string& keyPath);
    // "cache" and the screen's class name unless set.
    std::string fetchedResultsControllerCacheName() const;
    void setFetchedResultsControllerCacheName(const std::string& name);
    // The length of the index titles, read as a signed number (see HVFetchedResultsController).
    std::uint64_t numberOfCharForSectionIndexTitle() const { return m_numberOfChar; }
    void setNumberOfCharForSectionIndexTitle(std::uint64_t count);

    // The search fetch: the search entity, filtered by `compoundPredicate`, at most 50 results.
    const std::string& searchEntityName() const { return m_searchEntityName; }
    void setSearchEntityName(const std::string& name);
    const store::PredicatePtr& searchPredicate() const { return m_searchPredicate; }
    void setSearchPredicate(store::PredicatePtr predicate);
    const std::vector<store::SortDescriptor>& searchSortDescriptors() const {
        return m_searchFetchRequest.sortDescriptors;
    }
    void setSearchSortDescriptors(std::vector<store::SortDescriptor> descriptors);
    // The search predicate when there is one, else the list's: never both, so a search covers the whole
    // search entity; a screen that wants its list's filter in the search builds it into its search predicate.
    const store::PredicatePtr& compoundPredicate() const { return m_compoundPredicate; }
    const std::string& searchKey() const { return m_searchKey; }
    void setSearchKey(const std::string& key) { m_searchKey = key; }
    const std::string& searchText() const { return m_searchText; }
    // Up to 4 characters wait half a second for more typing, longer texts search at once, an empty text
    // empties the results without a fetch.
    void setSearchText(const std::string& text);

    bool allowSearch() const { return m_allowSearch; }
    void setAllowSearch(bool allow) { m_allowSearch = allow; }
    bool displayAddCell() const { return m_displayAddCell; }
    void setDisplayAddCell(bool display) { m_displayAddCell = display; }
    bool displayAllCell() const { return m_displayAllCell; }
    void setDisplayAllCell(bool display) { m_displayAllCell = display; }
    // Store changes reload the whole table instead of animating each change.
    bool reloadAfterChanges() const { return m_reloadAfterChanges; }
    void setReloadAfterChanges(bool reload) { m_reloadAfterChanges = reload; }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    // Names of cell classes of the cell class registry (HVCellClassRegistry).
    const std::string& cellClass() const { return m_cellClass; }
    void setCellClass(const std::string& name) { m_cellClass = name; }
    const std::string& cellToLoad() const { return m_cellToLoad; }
    void setCellToLoad(const std::string& name);
    // What rows show while their own image loads; a clear 40-point square unless set.
    const gfx::ImagePtr& placeholder() const { return m_placeholder; }
    void setPlaceholder(gfx::ImagePtr image) { m_placeholder = std::move(image); }
    ui::EdgeInsets tableViewInsets() const { return m_tableViewInsets; }
    void setTableViewInsets(ui::EdgeInsets insets) { m_tableViewInsets = insets; }

    // The context of both fetches: the running event's main context unless set or overridden.
    virtual std::shared_ptr<store::Context> managedObjectContext();
    void setManagedObjectContext(std::shared_ptr<store::Context> context) { m_context = std::move(context); }
    store::FetchRequest& fetchRequest() { return m_fetchRequest; }
    store::FetchRequest& searchFetchRequest() { return m_searchFetchRequest; }
    // Made and fetched on first use; a failed fetch is logged and gives nothing that time, and the controller
    // kept then serves an empty list until it is dropped.
    std::shared_ptr<HVFetchedResultsController> fetchedResultsController();
    std::shared_ptr<HVFetchedResultsController> searchFetchedResultsController();
    std::shared_ptr<ui::TableView> tableView() const { return m_tableView; }
    std::shared_ptr<ui::TableView> searchTableView() const { return m_searchTableView; }
    std::shared_ptr<ui::View> headerView() const { return m_headerView; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return m_searchBar.lock(); }
    std::shared_ptr<HVTableViewAddCell> addCell() const { return m_addCell.lock(); }
    std::shared_ptr<HVTableViewAllCell> allCell() const { return m_allCell.lock(); }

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

    std::string m_entityName, m_searchEntityName;
    store::PredicatePtr m_predicate, m_searchPredicate, m_compoundPredicate;
    std::string m_sectionNameKeyPath;
    std::optional<std::string> m_cacheName;
    std::uint64_t m_numberOfChar = 0;
    std::string m_searchKey = "name";
    std::string m_searchText;
    bool m_allowSearch = false, m_displayAddCell = false, m_displayAllCell = false;
    bool m_reloadAfterChanges = false;
    double m_rowHeight = 50;
    std::string m_cellClass, m_cellToLoad;
    gfx::ImagePtr m_placeholder;
    ui::EdgeInsets m_tableViewInsets;
    std::shared_ptr<store::Context> m_context;
    store::FetchRequest m_fetchRequest, m_searchFetchRequest;
    std::shared_ptr<HVFetchedResultsController> m_fetchedResultsController, m_searchFetchedResultsController;
    std::shared_ptr<ui::TableView> m_tableView, m_searchTableView;
    std::shared_ptr<ui::View> m_headerView;
    std::weak_ptr<ui::SearchBar> m_searchBar;
    std::weak_ptr<HVTableViewAddCell> m_addCell;
    std::weak_ptr<HVTableViewAllCell> m_allCell;
    std::shared_ptr<fnd::Timer> m_searchTimer;
};
