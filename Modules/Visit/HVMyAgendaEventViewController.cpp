/*
 * Shows one event of the visitor's agenda: a header with name, place and times, the people grouped
 * by company, and the description. The event has to be set before the view loads, because the
 * header, the rows and the title are built from it at that point. A separate path copies the event
 * to the device's calendar: the option opens a sheet, the choice comes back with or without an
 * alarm, and a plain copy of the values is handed over.
 */
#include "Modules/Visit/HVMyAgendaEventViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/UI/HVCalendarCopy.h"
#include "Base/UI/HVDateBandHeader.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOptionAction.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/TableView.h"

#include <algorithm>

namespace {

// Splits both the company and the user text in peopleByCompany.
constexpr char listSeparator = 29;

} // namespace

HVMyAgendaEventViewController::HVMyAgendaEventViewController() {
    if (auto running = event())
        myAgendaModule_ = std::dynamic_pointer_cast<HVMyAgendaModule>(running->moduleWithName("myagenda"));
    setModule(myAgendaModule_);
    setDoNotShowAds(true);
    setSharingDisabled(true);
}

HVMyAgendaEventViewController::~HVMyAgendaEventViewController() {
    // The calendar copy holds this shared flag as well, so it can still tell that the screen is
    // gone after the screen's own memory is freed.
    alive_->store(false);
}

void HVMyAgendaEventViewController::setAgendaEvent(std::shared_ptr<HVMyAgendaEvent> event) {
    if (event == agendaEvent_)
        return;
    agendaEvent_ = std::move(event);
    setItemKey("agendaEvent");
    setItem(agendaEvent_);
}

// Pairs the two lists by position and groups the users under their company. With "|" standing for
// the separator, companies "A|A||B" and users "u1|u2|u3|u4" give A with u1 and u2, B with u4, then
// a nameless group with u3. The users drive the loop, so a company without a user at its position
// is not listed.
std::vector<HVMyAgendaEventViewController::Company>
HVMyAgendaEventViewController::peopleByCompany(const std::string& companies, const std::string& users) {
    // An empty text becomes an empty list without asking the splitter, so it cannot yield a blank
    // entry.
    const auto companyList = companies.empty() ? std::vector<std::string>{} : componentsSeparatedBy(companies, listSeparator);
    const auto userList = users.empty() ? std::vector<std::string>{} : componentsSeparatedBy(users, listSeparator);
    std::vector<Company> grouped;
    Company noCompany;
    for (std::size_t i = 0; i < userList.size(); ++i) {
        // The company list may be shorter than the user list; the users beyond its end count as
        // having no company.
        const std::string company = i < companyList.size() ? companyList[i] : std::string();
        if (company.empty()) {
            noCompany.users.push_back(userList[i]);
            continue;
        }
        // Names must match exactly, and the groups keep the order in which their companies first
        // appear.
        auto found = std::find_if(grouped.begin(), grouped.end(), [&](const Company& c) { return c.name == company; });
        if (found == grouped.end())
            grouped.push_back({company, {userList[i]}});
        else
            found->users.push_back(userList[i]);
    }
    // The nameless group goes last, wherever its users stood in the list.
    if (!noCompany.users.empty())
        grouped.push_back(std::move(noCompany));
    return grouped;
}

void HVMyAgendaEventViewController::viewDidLoad() {
    HVMapItemViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    // The option is added even when no event is set, so the calendar methods check for the event
    // themselves.
    options.addCustomOption(fnd::localizedString("menu_action_calendar"), imageNamed("calendar"),
                             HVOptionAction::bind(self, &HVMyAgendaEventViewController::addToCalendar));
    if (!agendaEvent_)
        return;
    installHeader();
    appendSections();
    auto running = event();
    if (running && agendaEvent_->startDay())
        setTitle(running->dateFormatterDay().string(*agendaEvent_->startDay()));
}

// Reads the event without a check: viewDidLoad calls it only once an event is known to be set.
void HVMyAgendaEventViewController::installHeader() {
    auto main = mainView();
    auto table = tableView();
    if (!main || !table)
        return;
    auto content = main->contentView();
    const double width = content ? content->bounds().width() : main->bounds().width();
    std::optional<std::string> subtitle;
    if (std::string place = agendaEvent_->location(); place != HVTerminator)
        subtitle = place;
    auto running = event();
    auto start = agendaEvent_->startDate();
    auto end = agendaEvent_->endDate();
    std::string day = running && start ? running->dateFormatterDayMediumStyle().string(*start) : std::string();
    std::string range;
    // A missing date leaves its side of the dash blank, so a start shown as "09:00" without an end
    // gives "09:00 - ".
    if (running) {
        const auto& time = running->dateFormatterTime();
        range = (start ? time.string(*start) : std::string()) + " - " + (end ? time.string(*end) : std::string());
    }
    auto made = makeDateBandHeader(width, design(), agendaEvent_->name(), subtitle, day, range);
    // The base's header is the one in the container: it makes no other.
    setHeaderView(made.header);
    table->setTableHeaderView(made.container);
    tableHeaderView_ = made.container;
    headerAdditionsView_ = made.band;
}

// Adds one untitled section per company, with the company's row first when it has a name and its
// users below, then a titled section for the description if there is one.
void HVMyAgendaEventViewController::appendSections() {
    std::optional<gfx::Color> tint = contentTextColor();
    auto row = [&](const std::string& title, const char* imageName) {
        auto made = std::make_shared<HVTableViewRow>(0);
        made->setTitle(title);
        if (imageName)
            made->setImage(imageNamed(imageName, tint));
        return made;
    };
    for (const auto& company : peopleByCompany(agendaEvent_->company(), agendaEvent_->user())) {
        auto section = std::make_shared<HVTableViewSection>();
        if (!company.name.empty())
            section->rows.push_back(row(company.name, "address"));
        for (const auto& user : company.users)
            section->rows.push_back(row(user, "person"));
        sections().push_back(section);
    }
    if (isNotEmpty(agendaEvent_->desc())) {
        auto section = HVTableViewSection::sectionWithTitle(fnd::localizedString("myagenda_desc"));
        section->rows.push_back(row(agendaEvent_->desc(), nullptr));
        sections().push_back(section);
    }
}

// MARK: Calendar

void HVMyAgendaEventViewController::addToCalendar() {
    auto view = this->view();
    if (!view)
        return;
    // The sheet may outlast the screen, so its answer is bound weakly.
    showCalendarSheet(*view, fnd::bindWeak(this, &HVMyAgendaEventViewController::calendarChosen));
}

// Without an event the copy stays blank. A missing end takes the start, which gives an event of no
// length, and a missing start takes a default date.
device::CalendarEvent HVMyAgendaEventViewController::calendarEvent(bool withAlarm) const {
    device::CalendarEvent copy;
    if (!agendaEvent_)
        return copy;
    copy.title = agendaEvent_->name();
    copy.start = agendaEvent_->startDate().value_or(fnd::Date());
    copy.end = agendaEvent_->endDate().value_or(copy.start);
    // The place as stored, the empty-value marker aside.
    if (std::string place = agendaEvent_->location(); !place.empty() && place != HVTerminator)
        copy.location = place;
    copy.notes = agendaEvent_->desc();
    // The alarm offset is set only when the visitor chose an alarm.
    if (withAlarm)
        copy.alarmOffset = HVCalendarAlarmOffset;
    return copy;
}

void HVMyAgendaEventViewController::calendarChosen(bool withAlarm) {
    if (!agendaEvent_)
        return;
    // The event's values are read here, on the main thread; the calendar's queue works on the copy.
    copyToCalendar(calendarEvent(withAlarm), alive_);
}
