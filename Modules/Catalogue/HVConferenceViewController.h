// The card of one session of the programme: a header with its name and room over a band with its day and
// time range, its description, files and categories (each listing the category's sessions of that day), then
// its linked items; its information buttons in the toolbar, locating it on the maps, sharing it with its
// date, and adding it to the device's calendar with or without an alarm ten minutes before.
#pragma once

#include "Base/UI/HVMapItemViewController.h"
#include "Platform/Foundation/Date.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HVConference;
class HVConferenceModule;
namespace device {
struct CalendarEvent;
}

class HVConferenceViewController : public HVMapItemViewController {
public:
    // Takes the event's "scheduler" module as its module.
    HVConferenceViewController();
    ~HVConferenceViewController() override;

    // The card of the stored session of that id, or none.
    static std::shared_ptr<HVConferenceViewController> conferenceViewControllerWithConferenceId(std::int64_t id);

    std::string cardClassName() const override { return "HVConferenceViewController"; }
    const std::shared_ptr<HVConference>& conference() const { return conference_; }
    // The card's item, with its day in the event's zone; counts "FSCHE". The same session again does nothing.
    void setConference(std::shared_ptr<HVConference> conference);
    const std::shared_ptr<HVConferenceModule>& conferenceModule() const { return conferenceModule_; }
    // Midnight (event zone) of the session's day, and a day later.
    fnd::Date startDay() const { return startDay_; }
    fnd::Date endDay() const { return endDay_; }
    std::shared_ptr<ui::View> tableHeaderView() const { return tableHeaderView_.lock(); }
    std::shared_ptr<ui::View> headerAdditionsView() const { return headerAdditionsView_.lock(); }
    const std::vector<std::map<std::string, std::string>>& buttonsInfo() const { return buttonsInfo_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The name, the start in the short date and time of the event's zone, then the base's text.
    std::string messageToShare() const override;
    // Counts "LSCHE", then the base's map screen.
    std::shared_ptr<HVViewController> mapViewControllerForMap(const std::shared_ptr<HVMap>& map) override;
    // The information page of the button at that index, presented over the card.
    void buttonClicked(std::size_t index);
    // Offers the calendar with or without an alarm.
    void addToCalendar();
    // The calendar choice: the other button at that index (0: with an alarm, 1: without).
    void calendarChosen(bool withAlarm);
    // What the calendar gets of the session, read now (on the main thread).
    device::CalendarEvent calendarEvent(bool withAlarm) const;

private:
    void installHeaderWithBand();
    void appendSections();
    void installToolbar();

    std::shared_ptr<HVConference> conference_;
    std::shared_ptr<HVConferenceModule> conferenceModule_;
    fnd::Date startDay_, endDay_;
    std::weak_ptr<ui::View> tableHeaderView_, headerAdditionsView_;
    std::vector<std::map<std::string, std::string>> buttonsInfo_;
    // Cleared when the card goes: a calendar answer arriving later saves nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
