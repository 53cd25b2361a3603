// The home of the programme: a "now" row counting the sessions that touch the coming hour, then one row per
// day of the programme counting the sessions starting that day. "Now" opens the coming hour's list; a day
// opens its category list when its sessions spread over several top-level categories, else its list.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVConferenceModule;

class HVConferenceDayViewController : public HVViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    HVConferenceDayViewController();

    std::shared_ptr<HVConferenceModule> conferenceModule() const;
    // One entry per day in order of first start (year, month, day and weekday in the event's calendar), and
    // the number of sessions starting on it.
    const std::vector<fnd::DateComponents>& days() const { return days_; }
    const std::vector<unsigned long>& daysCount() const { return daysCount_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }

    void fetchDays();
    // The sessions overlapping the coming hour; 0 when the fetch fails.
    unsigned long currentHourConferencesCount();
    // The choices of the programme search: the day texts in order of first appearance, and the rooms by
    // name. None when the fetch fails.
    std::optional<std::vector<std::string>> allDays();
    std::optional<std::vector<std::string>> allPlaces();
    // Opens the programme search with every day and room.
    void goToAdvancedSearch();
    gfx::Color backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path) const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    void style(ui::TableViewCell& cell, const std::vector<std::shared_ptr<ui::Label>>& labels) const;
    bool advancedSearch() const;

    std::vector<fnd::DateComponents> days_;
    std::vector<unsigned long> daysCount_;
    std::shared_ptr<ui::TableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
};
