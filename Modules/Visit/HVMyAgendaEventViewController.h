// One event of the personal agenda: its name and place over a band with its day and times, the people it
// involves grouped by company, its description, and the copy into the device's calendar from the options.
#pragma once

#include "Base/UI/HVMapItemViewController.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class HVMyAgendaEvent;
class HVMyAgendaModule;
namespace device {
struct CalendarEvent;
}

class HVMyAgendaEventViewController : public HVMapItemViewController {
public:
    HVMyAgendaEventViewController();
    ~HVMyAgendaEventViewController() override;

    std::string cardClassName() const override { return "HVMyAgendaEventViewController"; }

    const std::shared_ptr<HVMyAgendaEvent>& agendaEvent() const { return agendaEvent_; }
    // Set before the view loads.
    void setAgendaEvent(std::shared_ptr<HVMyAgendaEvent> event);
    const std::shared_ptr<HVMyAgendaModule>& myAgendaModule() const { return myAgendaModule_; }
    std::shared_ptr<ui::View> tableHeaderView() const { return tableHeaderView_.lock(); }
    std::shared_ptr<ui::View> headerAdditionsView() const { return headerAdditionsView_.lock(); }

    void viewDidLoad() override;

    // The calendar entry of the options: asks for an alarm or none.
    void addToCalendar();
    // Copies the event into the calendar, with the alarm ten minutes before its start or none.
    void calendarChosen(bool withAlarm);
    // What the calendar gets of the event, read now (on the main thread).
    device::CalendarEvent calendarEvent(bool withAlarm) const;

    // The people of an event: each company (empty for none) with its users, the companies in the order they
    // first come, the empty company last.
    struct Company {
        std::string name;
        std::vector<std::string> users;
    };
    static std::vector<Company> peopleByCompany(const std::string& companies, const std::string& users);

private:
    void installHeader();
    void appendSections();

    std::shared_ptr<HVMyAgendaEvent> agendaEvent_;
    std::shared_ptr<HVMyAgendaModule> myAgendaModule_;
    std::weak_ptr<ui::View> tableHeaderView_, headerAdditionsView_;
    // Cleared when the screen goes: a calendar answer arriving later saves nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
