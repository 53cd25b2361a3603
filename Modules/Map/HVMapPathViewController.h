// The route search: exhibitors that have a booth, one section each and one row per booth, found by a part of
// their name, a booth's name or its map's title; choosing a row makes that booth the route's start (mode 0)
// or destination (mode 1) and goes back to the map.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVExhibitor;
class HVMapBooth;
class HVMapModule;
namespace fnd {
class OperationQueue;
}

class HVMapPathViewController : public HVViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
public:
    // At most this many exhibitors are listed.
    static constexpr std::size_t kFetchLimit = 500;
    static constexpr double kRowHeight = 40;

    HVMapPathViewController();
    ~HVMapPathViewController() override;

    // 0: the row chosen becomes the start; 1: the destination. Set before the screen is shown.
    std::uint64_t mode() const { return mode_; }
    void setMode(std::uint64_t mode) { mode_ = mode; }
    const std::shared_ptr<HVMapModule>& mapModule() const { return mapModule_; }
    // The exhibitors found by the last search that answered, in name order.
    const std::vector<store::ObjectID>& exhibitorsIds() const { return exhibitorsIds_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_.lock(); }

    // Replaces the search under way with one for the text (none or empty: every exhibitor with a booth).
    void searchText(const std::optional<std::string>& text);
    // Blocks until the searches queued so far have run; their results reach the list on the main queue.
    void waitForSearches();
    // The booths of an exhibitor in the order of its rows: by their map-and-booth text.
    static std::vector<std::shared_ptr<HVMapBooth>> sortedBooths(const HVExhibitor& exhibitor);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // The row's colour: the highlight colour for a favourite cell, else alternating by exhibitor.
    std::optional<gfx::Color> backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path);

    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

private:
    std::shared_ptr<HVExhibitor> exhibitorOfSection(int section);
    void applyResults(std::vector<store::ObjectID> ids);

    std::uint64_t mode_ = 0;
    std::shared_ptr<HVMapModule> mapModule_;
    std::vector<store::ObjectID> exhibitorsIds_;
    std::unique_ptr<fnd::OperationQueue> operationQueue_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::SearchBar> searchBar_;
    // Lives as long as the screen: a search's results are dropped once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
