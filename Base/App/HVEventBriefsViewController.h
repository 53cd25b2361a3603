// The root screen of a multi-event build: the event catalogue from "data/events", kept in a store of its own,
// sorted by name, date or launch history, searched locally or on the server; a tap launches the event.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVEventBrief;
namespace store {
class Context;
class Coordinator;
class FetchedResultsController;
class Predicate;
} // namespace store
namespace fnd {
class Timer;
}
namespace ui {
class SegmentedControl;
class AlertView;
} // namespace ui

class HVEventBriefsViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::SearchBarDelegate,
                                    public HVConnectionDelegate,
                                    public HVScreenRoleProvider {
public:
    HVScreenRole screenRole() const override { return HVScreenRole::EventBriefs; }
    enum SortMode { SortByName = 0, SortByDate = 1, SortByHistory = 2 };

    HVEventBriefsViewController();
    ~HVEventBriefsViewController() override;

    // What a tap on an event calls (the application delegate's launchEventId) and what the information button
    // opens.
    std::function<void(std::int64_t eventId)> launchEvent;
    std::function<void()> showCredits;

    // The catalogue store: "events.sqlite" in the cache folder of no event; opened on first use.
    std::shared_ptr<store::Context> managedObjectContext();

    void getEvents(const std::optional<std::string>& search);
    void getEventsClicked();
    void sort(int segment);
    void updateLeftButton();
    void clearHistory();
    void goToCredits();
    std::shared_ptr<HVEventBrief> eventBriefForId(std::int64_t identifier);
    void deleteEventBriefsNotInHistoryAndNotInArray(const std::vector<std::int64_t>& identifiers);
    void saveContext();

    // The base's local search: filters on "name" at once above 4 characters, else after 0.5 s.
    const std::string& searchText() const { return m_searchText; }
    void setSearchText(const std::string& text);
    void searchBarSetText(const std::string& text);
    void searchButtonClicked();

    // State, for tests.
    std::shared_ptr<ui::TableView> tableView() const { return m_tableView; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return m_searchBar; }
    std::shared_ptr<ui::SegmentedControl> sortingSegmentedControl() const { return m_sortControl; }
    const ui::BarButtonItemPtr& refreshBarButton() const { return m_refreshButton; }
    std::shared_ptr<store::FetchedResultsController> fetchedResultsController() const { return m_results; }
    // The briefs the list shows, in order (the search filter applied).
    std::vector<std::shared_ptr<HVEventBrief>> shownBriefs() const;
    const std::shared_ptr<ui::AlertView>& alertView() const { return m_alert; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Table.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
    void configureCell(ui::TableViewCell& cell, const std::shared_ptr<HVEventBrief>& brief);
    // Search bar.
    void textDidChange(ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar&) override;
    // Connection.
    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

private:
    void reload();
    void applyFilter();
    void failure(std::optional<net::Error> error);
    std::shared_ptr<HVEventBriefsViewController> self();

    std::shared_ptr<store::Coordinator> m_coordinator;
    std::shared_ptr<store::Context> m_context;
    std::shared_ptr<store::FetchedResultsController> m_results;
    std::vector<std::shared_ptr<HVEventBrief>> m_shown;
    std::shared_ptr<store::Predicate> m_predicate;
    std::string m_cacheName;
    std::string m_searchText;
    std::shared_ptr<fnd::Timer> m_searchTimer;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::SegmentedControl> m_sortControl;
    ui::BarButtonItemPtr m_refreshButton;
    std::shared_ptr<HVConnection> m_connection;
    std::shared_ptr<ui::AlertView> m_alert;
    gfx::ImagePtr m_placeholder;
    std::vector<fnd::ObserverToken> m_observers;
    std::size_t m_stateObserver = 0;
};
