// The root screen of a multi-event build: the event catalogue from "data/events", kept in a store of its own,
// sorted by name, date or launch history, searched locally or on the server; a tap launches the event.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Base/UI/HVTableViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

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
} // namespace store
namespace ui {
class SegmentedControl;
class AlertView;
} // namespace ui

// The table base owns the list and search tables, the fetched results, the search bar and its local
// filter; the catalogue reads its own store and adds the server's catalogue, the sort modes and the history.
class HVEventBriefsViewController : public HVTableViewController, public HVConnectionDelegate {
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
    std::shared_ptr<store::Context> managedObjectContext() override;

    void getEvents(const std::optional<std::string>& search);
    void getEventsClicked();
    void sort(int segment);
    void updateLeftButton();
    void clearHistory();
    void goToCredits();
    std::shared_ptr<HVEventBrief> eventBriefForId(std::int64_t identifier);
    void deleteEventBriefsNotInHistoryAndNotInArray(const std::vector<std::int64_t>& identifiers);
    void saveContext();
    // The search button of the keyboard searches the server.
    void searchButtonClicked() override;

    // State, for tests.
    std::shared_ptr<ui::SegmentedControl> sortingSegmentedControl() const { return sortControl_; }
    const ui::BarButtonItemPtr& refreshBarButton() const { return refreshButton_; }
    // The briefs the list shows, in order: the search results while a search text is set.
    std::vector<std::shared_ptr<HVEventBrief>> shownBriefs();
    const std::shared_ptr<ui::AlertView>& alertView() const { return alert_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void applicationDidEnterBackground() override;

    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // Connection.
    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

private:
    void failure(std::optional<net::Error> error);
    // The catalogue's colours on its bars and its sort control, each time the screen appears.
    void applyBriefsColors();
    std::shared_ptr<HVEventBriefsViewController> self();

    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::Context> context_;
    std::shared_ptr<ui::SegmentedControl> sortControl_;
    ui::BarButtonItemPtr refreshButton_;
    std::shared_ptr<HVConnection> connection_;
    std::shared_ptr<ui::AlertView> alert_;
};
