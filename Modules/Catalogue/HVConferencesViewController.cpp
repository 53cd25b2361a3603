/*
 * Lists sessions, narrowed by an optional time window and grouped according to the sorting mode.
 * The dates and the category are set first; the predicates and sort descriptors then shape the
 * fetch and extend its cache key, so that different lists do not share a cached result. In hour
 * mode the section names are raw keys, which the header and index methods turn into readable
 * hours. Once the base has loaded the list, viewDidLoad scrolls to a session that has not started
 * yet.
 */
#include "Modules/Catalogue/HVConferencesViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVConferenceCell.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/CatalogueCardSections.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

#include <fmt/format.h>

namespace {

store::Any dateArgument(fnd::Date date) {
    return store::Any(fnd::Value(date));
}

bool startsWithDayPeriod(std::string_view text) {
    return text.starts_with("AM") || text.starts_with("PM");
}

// Characters 7 and 8 of a twelve-hour key ("PM - 101:00" gives "01").
std::string hourOfKey(const std::string& key) {
    // The length is tested first because substr throws when its position lies beyond the end of
    // the text.
    return key.size() >= 8 ? key.substr(6, 2) : std::string();
}

} // namespace

HVConferencesViewController::HVConferencesViewController()
    : HVCatalogueItemsViewController("scheduler", "HVConference") {
    setRowHeight(82);
    // configureCell casts its rows to this class; with another class only the text lines would be
    // filled in.
    setCellClass("HVConferenceCell");
    // Only the my-visit toggle: sessions are never highlighted.
    setFilteringModes(filteringModesForEvent(event().get(), false, true));
    analytics.xitiSubsite = 5;
    analytics.xitiPage = "Liste_Scheduler";
}

std::shared_ptr<HVConferenceCategory> HVConferencesViewController::category() const {
    return std::dynamic_pointer_cast<HVConferenceCategory>(listCategory());
}

void HVConferencesViewController::setCategory(const std::shared_ptr<HVConferenceCategory>& category) {
    setListCategory(category);
}

std::shared_ptr<HVConferenceModule> HVConferencesViewController::conferenceModule() const {
    return std::dynamic_pointer_cast<HVConferenceModule>(module());
}

std::shared_ptr<store::Predicate> HVConferencesViewController::overlapPredicate(fnd::Date start, fnd::Date end) {
    std::vector<store::Any> window = {dateArgument(start), dateArgument(end)};
    // With a window from 10:00 to 11:00, a session from 10:30 to 12:00 matches the first test, one
    // from 9:30 to 10:30 the second and one from 9:00 to 12:00 the third. A session ending exactly
    // at 10:00 matches none, while one starting exactly at 11:00 is still included.
    return store::Predicate::orPredicate({
        store::Predicate::parse("startDate > %@ AND startDate <= %@", window),
        store::Predicate::parse("endDate > %@ AND endDate <= %@", window),
        store::Predicate::parse("startDate <= %@ AND endDate >= %@", window),
    });
}

std::pair<fnd::Date, fnd::Date> HVConferencesViewController::comingHour(fnd::Date now) {
    auto running = HVScreenServices::shared() ? HVScreenServices::shared()->event() : nullptr;
    // Without an event there is no calendar to round with, so the hour runs from the exact time
    // given.
    if (!running)
        return {now, now + 3600};
    const fnd::Calendar& calendar = running->calendar();
    // Leaving out the seconds makes 10:17:42 into 10:17:00, with the end at 11:17:00. Calls within
    // the same minute therefore give the same window.
    auto parts = calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay | fnd::UnitHour | fnd::UnitMinute, now);
    fnd::Date start = calendar.date(parts).value_or(now);
    fnd::Date end = calendar.dateByAdding(HVEventInfo::oneHourComponents(), start).value_or(start + 3600);
    return {start, end};
}

bool HVConferencesViewController::hourMode() const {
    return sortingMode() == std::string(HVListModeKey::Hour);
}

std::string HVConferencesViewController::detailText(const store::Object& item) const {
    // Sessions without a room keep the model's empty-value marker, which is never shown.
    std::string place(item.attributeValue("location").asText());
    return catalogue::usable(place) ? place : std::string();
}

// MARK: Fetch

std::vector<std::shared_ptr<store::Predicate>> HVConferencesViewController::mutablePredicates(std::string& cacheKey,
                                                                                const std::string& key) {
    auto predicates = HVCatalogueItemsViewController::mutablePredicates(cacheKey, key);
    // One date alone is no window: the list then keeps just the base's predicates.
    if (!startDate_ || !endDate_)
        return predicates;
    const fnd::Date start = *startDate_, end = *endDate_;
    // This branch adds nothing to the cache key, because mutableSortDescriptors already puts the
    // start's day there.
    if (!timeInterval_) {
        predicates.push_back(
            store::Predicate::parse("startDate > %@ AND startDate <= %@", {dateArgument(start), dateArgument(end)}));
        return predicates;
    }
    predicates.push_back(overlapPredicate(start, end));
    if (auto running = event()) {
        const auto& day = running->dateFormatterDay();
        const auto& time = running->dateFormatterTime();
        // Overlap windows can differ within one day, such as 10:17 to 11:17 and 10:18 to 11:18, so
        // both ends go into the key with their times.
        cacheKey += fmt::format("TimeSpanFrom({} {})TimeSpanTo({} {})", day.string(start), time.string(start),
                                day.string(end), time.string(end));
    }
    return predicates;
}

// Besides returning the order, this sets the section key path and the length of the index titles,
// so the sections always follow the sort they were made for.
std::vector<store::SortDescriptor> HVConferencesViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                      const std::string& key) {
    std::vector<store::SortDescriptor> descriptors;
    // Sessions have no name keys to section by: by name, they are listed by start then name, unsectioned.
    const bool alphabetical = key != HVListModeKey::Hour && key != HVListModeKey::Place;
    if (!alphabetical)
        descriptors = HVCatalogueItemsViewController::mutableSortDescriptors(cacheKey, key);
    auto running = event();
    cacheKey += "Date";
    if (startDate_ && running)
        cacheKey += running->dateFormatterDayUS().string(*startDate_);
    if (key == HVListModeKey::Hour) {
        cacheKey += "hour";
        setSectionNameKeyPath("sectionHour");
        // Eleven characters hold a whole twelve-hour key such as "PM - 101:00", from which
        // hourOfKey later takes the hour.
        setNumberOfCharForSectionIndexTitle(11);
    } else if (key == HVListModeKey::Place) {
        cacheKey += "place";
        // The room has to lead the start and the name: sections are built from neighbouring rows,
        // so the sessions of a room must stand together.
        descriptors.push_back(store::SortDescriptor::caseInsensitive("location"));
        setSectionNameKeyPath("sectionLocation");
        setNumberOfCharForSectionIndexTitle(WholeSectionName);
    } else {
        cacheKey += key;
        setSectionNameKeyPath("");
        setNumberOfCharForSectionIndexTitle(1);
    }
    // Added last in every mode, so that rows equal so far are ordered by start, and those starting
    // together by name.
    descriptors.push_back(store::SortDescriptor("startDate"));
    descriptors.push_back(store::SortDescriptor::caseInsensitive("name"));
    return descriptors;
}

// MARK: Sections and index

std::string HVConferencesViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    std::string title = HVCatalogueItemsViewController::titleForHeaderInSection(table, section);
    // Keys without a day period are shown as they are.
    if (!hourMode() || !startsWithDayPeriod(title))
        return title;
    // The key "PM - 101:00" becomes "01" followed by the formatter's own afternoon symbol in
    // capitals, so the header follows the formatter's language.
    const auto& formatter = event()->dateFormatterTime();
    std::string symbol = title.find("AM") != std::string::npos ? formatter.amSymbol() : formatter.pmSymbol();
    return fmt::format("{} {}", hourOfKey(title), fnd::upperCase(symbol));
}

std::vector<std::string> HVConferencesViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    auto titles = HVCatalogueItemsViewController::sectionIndexTitlesForTableView(table);
    if (!hourMode() || titles.empty())
        return titles;
    // The last title is tested because the first may be the search entry, which says nothing about
    // the key format.
    if (startsWithDayPeriod(titles.back())) {
        const auto& formatter = event()->dateFormatterTime();
        for (auto& title : titles) {
            if (title == ui::TableViewIndexSearch)
                continue;
            // Too short to hold an hour: a blank keeps the entry's place, since
            // sectionForSectionIndexTitle counts by position.
            if (title.size() <= 7) {
                title = " ";
                continue;
            }
            std::string hour = hourOfKey(title);
            if (title.find("AM") != std::string::npos)
                title = hour + " " + fnd::upperCase(formatter.amSymbol());
            else if (title.find("PM") != std::string::npos)
                title = hour + " " + fnd::upperCase(formatter.pmSymbol());
            else
                title = hour;
        }
    } else {
        // In the other format the hour leads the key, so "14:00" becomes "14". The search entry
        // must stay unchanged, as it is recognised by its exact text.
        for (auto& title : titles)
            if (title != ui::TableViewIndexSearch)
                title = title.substr(0, 2);
    }
    return titles;
}

int HVConferencesViewController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title,
                                                             int index) {
    if (!hourMode())
        return HVCatalogueItemsViewController::sectionForSectionIndexTitle(table, title, index);
    if (title == ui::TableViewIndexSearch)
        return HVCatalogueItemsViewController::sectionForSectionIndexTitle(table, title, index);
    // The shortened titles no longer equal the section names, so the position decides. The search
    // entry takes position 0, which makes index 3 section 2; this relies on that entry being
    // present and on no title being dropped.
    return index - 1;
}

// MARK: Rows

void HVConferencesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto conference = std::dynamic_pointer_cast<HVConference>(objectAtIndexPath(table, path));
    if (!conference)
        return;
    fillItemLines(cell, *conference, conference->name());
    auto* row = dynamic_cast<HVConferenceCell*>(&cell);
    if (!row)
        return;
    std::optional<gfx::Color> textColor = contentTextColor();
    if (textColor)
        row->setIconColor(textColor);

    std::string icon = conference->icon();
    std::weak_ptr<ui::View> weakRow = row->shared_from_this();
    if (icon.empty()) {
        // Rows are reused, so the previous session's picture has to be cleared.
        row->iconView()->setImage(nullptr);
    } else {
        // The picture may arrive after the row is gone, hence the weak reference; a living row is
        // laid out again to take it in.
        hv_setImageWithURL(row->iconView(), icon, placeholder(), [weakRow](gfx::ImagePtr) {
            if (auto shown = weakRow.lock())
                shown->setNeedsLayout();
        });
    }

    row->showTimes(*conference, event().get(), iconHour_, iconOffset_, textColor);
    // The button's state comes from the session's "visit" relation: an existing one means it is
    // already in the visit.
    showVisitButton(*row, conference, conference->toOne("visit") != nullptr);
    row->setNeedsLayout();
}

// MARK: Loading

void HVConferencesViewController::viewDidLoad() {
    auto running = event();
    std::vector<std::string> categories;
    if (startDate_ && running)
        categories.push_back(running->dateFormatterDayMediumStyle().string(*startDate_));
    // The order runs from the general to the particular: day, parent category if there is one,
    // then the category itself.
    if (auto shown = category()) {
        if (auto parent = shown->parentCategory())
            categories.push_back(parent->name());
        categories.push_back(shown->name());
    }
    std::optional<gfx::Color> textColor = contentTextColor();
    // Loaded before the base's viewDidLoad so that they are ready when rows are configured, and
    // kept so that rows share them.
    iconHour_ = imageNamed("hour", textColor);
    iconOffset_ = imageNamed("offset", textColor);

    // The day leads the category's place in the tree: set here rather than by the catalogue base.
    if (!categories.empty())
        analytics.xitiPageCategories = std::move(categories);
    // Calls the class above the catalogue base on purpose, passing over the latter's viewDidLoad,
    // which would set the page categories itself.
    HVItemsTableViewController::viewDidLoad();
    // Has to follow the base's loading, as it needs both the table and the fetched results.
    scrollToFirstUpcoming();
    if (startDate_ && running)
        setTitle(running->dateFormatterDayMediumStyle().string(*startDate_));
}

void HVConferencesViewController::scrollToFirstUpcoming() {
    auto table = tableView();
    auto results = fetchedResultsController();
    if (!table || !results)
        return;
    const fnd::Date now = fnd::Clock::current()->date();
    const auto& sections = results->sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // Goes through the rows in displayed order, not by time. Sorted by room at 10:00, with
        // room A at 9:00 and 15:00 and room B at 11:00, it stops at A's 15:00.
        for (std::size_t r = 0; r < sections[s].objects.size(); ++r) {
            auto start = sections[s].objects[r]->attributeValue("startDate");
            // A session without a start date is passed over. If every session has started, the
            // list stays where it is.
            if (!start.isDate() || start.asDate() < now)
                continue;
            ui::IndexPath path{static_cast<int>(s), static_cast<int>(r)};
            // The table is asked for its own counts, since scrolling to a row it does not have
            // would fail. The search ends here either way.
            if (path.section < table->numberOfSections() && path.row < table->numberOfRowsInSection(path.section))
                table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Top, false);
            return;
        }
    }
}
