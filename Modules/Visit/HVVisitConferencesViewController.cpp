/*
 * Lists planned sessions by day, by room or by name on top of the shared visit list. The sort mode
 * chosen in mutableSortDescriptors sets the section key path and the length of the index titles.
 * The header and index overrides then read the same mode through hourMode, because only day
 * sections carry date names that need rewriting. Rows reuse the base class's text lines, visit
 * button and to-do toggle, and add the times with two icons prepared once at load.
 */
#include "Modules/Visit/HVVisitConferencesViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVConferenceCell.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

// The two false flags leave out the modes from the module's extra fields and the highlighted
// filter; the statistic code at the end is what turns on the locate entry of the base class.
HVVisitConferencesViewController::HVVisitConferencesViewController()
    : HVVisitItemsViewController({"scheduler", "HVConference", "goToSchedulerFromViewController:", false, false,
                                  std::string("LSCHE")}) {
    setCellClass("HVConferenceCell");
    setRowHeight(70);
    analytics.xitiPage = "Agenda";
}

void HVVisitConferencesViewController::viewDidLoad() {
    auto tint = contentTextColor();
    // Tinted before the base class loads, so any row configured from then on finds both icons
    // ready.
    iconHour_ = blendWithColorIgnoreAlpha(imageNamed("hour"), tint);
    iconOffset_ = blendWithColorIgnoreAlpha(imageNamed("offset"), tint);
    HVVisitItemsViewController::viewDidLoad();
}

bool HVVisitConferencesViewController::hourMode() const {
    return sortingMode() == std::string(HVListModeKey::Hour);
}

std::string HVVisitConferencesViewController::detailText(const store::Object& item) const {
    // Sessions without a room keep the model's empty-value marker, which is never shown.
    std::string place = item.attributeValue("location").textOr("");
    return place == HVTerminator ? std::string() : place;
}

// MARK: Fetch

std::vector<store::SortDescriptor> HVVisitConferencesViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                           const std::string& key) {
    std::vector<store::SortDescriptor> descriptors;
    if (key == HVListModeKey::Hour) {
        // Days in start order: the start orders the days too.
        setSectionNameKeyPath("dayUS");
        // Ten characters hold a whole "yyyy-MM-dd" name such as "2024-03-15", which
        // sectionIndexTitlesForTableView needs in full to cut out the day.
        setNumberOfCharForSectionIndexTitle(10);
    } else if (key == HVListModeKey::Place) {
        descriptors = HVVisitItemsViewController::mutableSortDescriptors(cacheKey, key);
        // The room goes ahead of the start time added at the end, so the rows of one room stay
        // together and run by start inside it.
        descriptors.push_back(store::SortDescriptor::caseInsensitive("location"));
        setSectionNameKeyPath("sectionLocation");
        setNumberOfCharForSectionIndexTitle(WholeSectionName);
    } else {
        // Sessions have no name keys to section by: by name they are listed by start, unsectioned.
        setSectionNameKeyPath("");
        setNumberOfCharForSectionIndexTitle(1);
    }
    cacheKey += key;
    // By hour this is the only key and by room the last one. By name it still comes first, so the
    // name only orders sessions that start at the same moment.
    descriptors.push_back(store::SortDescriptor("startDate"));
    if (key != HVListModeKey::Hour && key != HVListModeKey::Place)
        descriptors.push_back(store::SortDescriptor::caseInsensitive("name"));
    return descriptors;
}

// MARK: Days

std::string HVVisitConferencesViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    std::string title = HVVisitItemsViewController::titleForHeaderInSection(table, section);
    auto running = event();
    if (!hourMode() || !running)
        return title;
    // The section name is parsed back into a date and written in the event's long form. A name
    // that does not parse is shown as it stands.
    auto day = running->dateFormatterDayUS().date(title);
    return day ? running->dateFormatterDay().string(*day) : title;
}

// By hour "2024-03-15" becomes "15", while the search entry and titles of two characters or fewer
// stay whole.
std::vector<std::string> HVVisitConferencesViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    auto titles = HVVisitItemsViewController::sectionIndexTitlesForTableView(table);
    if (!hourMode())
        return titles;
    // The day of the month of each "yyyy-MM-dd".
    for (auto& title : titles)
        if (title != ui::TableViewIndexSearch && title.size() > 2)
            title = title.substr(title.size() - 2);
    return titles;
}

int HVVisitConferencesViewController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title,
                                                                  int index) {
    if (!hourMode() || title == ui::TableViewIndexSearch)
        return HVVisitItemsViewController::sectionForSectionIndexTitle(table, title, index);
    // The search entry takes position 0 of the index, so position 1 leads to section 0. The
    // position is used rather than the title, since a shortened title like "03" can stand for days
    // in two different months.
    return index - 1;
}

// MARK: Rows

void HVVisitConferencesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                     ui::IndexPath path) {
    auto conference = std::dynamic_pointer_cast<HVConference>(objectAtIndexPath(table, path));
    if (!conference)
        return;
    fillItemLines(cell, *conference, conference->name());
    // A cell of another class keeps the text lines filled above and gets nothing more.
    auto* row = dynamic_cast<HVConferenceCell*>(&cell);
    if (!row)
        return;
    auto tint = contentTextColor();
    // The event pointer is null when no event is running, and the tint is empty when the design
    // has no text colour.
    row->showTimes(*conference, event().get(), iconHour_, iconOffset_, tint);
    if (tint)
        row->setIconColor(tint);
    showVisitButton(*row, conference, true);
    // The conference row lays out its toggle only when the tag is set.
    row->toDoButton()->setTag(1);
    // The toggle works on the session's plan record, reached through "visit", not on the session
    // itself.
    configureToDoButton(*row->toDoButton(), conference->toOne("visit"));
    row->setNeedsLayout();
}
