/*
 * Groups the start dates of the stored sessions into calendar days and shows them in a table under
 * a fixed first row for the coming hour. The days and their counts are two parallel vectors,
 * filled once the table exists and read by row number less one. Tapping a row turns it back into a
 * pair of dates, which are handed to the screen that is pushed. When the configuration turns the
 * advanced search on, a toolbar button also collects the day texts and rooms and opens the search
 * with them. Fetches need the services' store context, and the work on days also needs a running
 * event for its calendar and formatters.
 */
#include "Modules/Catalogue/HVConferenceDayViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVConferenceCell.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"
#include "Modules/Catalogue/HVConferenceSearchViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableViewCell.h"

#include <algorithm>
#include <limits>

namespace {

// The starts of every session, earliest first, as dictionaries of the one attribute.
store::FetchRequest startsRequest() {
    // Only one attribute is fetched, as plain dictionaries, so no session objects are built just
    // to read their dates. The ascending sort is what lets callers list days in date order simply
    // by keeping the order of first appearance.
    store::FetchRequest request("HVConference");
    request.resultType = store::ResultType::Dictionaries;
    request.propertiesToFetch = {"startDate"};
    request.sortDescriptors = {store::SortDescriptor("startDate")};
    return request;
}

// A row whose start is missing or is not a date gives no value, and the callers skip it; such a
// session is counted under no day.
std::optional<fnd::Date> startOf(const fnd::Value& row) {
    const fnd::Value* start = row.find("startDate");
    if (!start || !start->isDate())
        return std::nullopt;
    return start->asDate();
}

} // namespace

HVConferenceDayViewController::HVConferenceDayViewController() {
    auto running = event();
    // Without a running event the module is null, and conferenceModule() then returns null as
    // well.
    setModule(running ? running->moduleWithName("scheduler") : nullptr);
    analytics.xitiSubsite = 5;
    analytics.xitiPage = "Accueil_Scheduler";
}

std::shared_ptr<HVConferenceModule> HVConferenceDayViewController::conferenceModule() const {
    return std::dynamic_pointer_cast<HVConferenceModule>(module());
}

// Missing services or a missing configuration count as the search being off, which also keeps the
// toolbar code from running.
bool HVConferenceDayViewController::advancedSearch() const {
    auto config = services() ? services()->config() : nullptr;
    return config && config->useAdvancedConferenceSearch();
}

// MARK: Counts

void HVConferenceDayViewController::fetchDays() {
    auto context = services() ? services()->managedObjectContext() : nullptr;
    auto running = event();
    if (!context || !running)
        return;
    auto request = startsRequest();
    request.fetchBatchSize = 20;
    std::string error;
    // The rows are fetched before the vectors are cleared, so a failed fetch leaves the previous
    // days and counts in place.
    auto rows = context->fetchDictionaries(request, &error);
    if (!error.empty()) {
        fnd::log("Unable to fetch days: {}", error);
        return;
    }
    // Both vectors are cleared and grown together: daysCount_[i] belongs to days_[i], and the cell
    // code relies on their equal length.
    days_.clear();
    daysCount_.clear();
    days_.reserve(14);
    daysCount_.reserve(14);
    const fnd::Calendar& calendar = running->calendar();
    for (const auto& row : rows) {
        auto start = startOf(row);
        if (!start)
            continue;
        // The time of day is left out, so two starts on one date give equal components. Starts on
        // the 12th at 9:00, the 12th at 14:00 and the 13th at 10:00 give two days with counts 2
        // and 1. The weekday follows from the date and is kept for the cell's day name.
        auto day = calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay | fnd::UnitWeekday, *start);
        auto found = std::find(days_.begin(), days_.end(), day);
        if (found != days_.end()) {
            ++daysCount_[static_cast<std::size_t>(found - days_.begin())];
        } else {
            days_.push_back(day);
            daysCount_.push_back(1);
        }
    }
}

unsigned long HVConferenceDayViewController::currentHourConferencesCount() {
    auto context = services() ? services()->managedObjectContext() : nullptr;
    if (!context)
        return 0;
    // Takes its hour from the same helper as the tap on the first row, so the number shown and the
    // list opened are worked out alike, each from the clock at its own moment.
    auto [start, end] = HVConferencesViewController::comingHour(fnd::Clock::current()->date());
    store::FetchRequest request("HVConference");
    request.predicate = HVConferencesViewController::overlapPredicate(start, end);
    std::string error;
    std::size_t count = context->count(request, &error);
    return error.empty() ? count : 0;
}

// No value means that the fetch could not be made or failed; an empty list means that it worked
// and found no dated session.
std::optional<std::vector<std::string>> HVConferenceDayViewController::allDays() {
    auto context = services() ? services()->managedObjectContext() : nullptr;
    auto running = event();
    if (!context || !running)
        return std::nullopt;
    std::string error;
    auto rows = context->fetchDictionaries(startsRequest(), &error);
    if (!error.empty()) {
        fnd::log("Unable to fetch days: {}", error);
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(14);
    const auto& formatter = running->dateFormatterDay();
    for (const auto& row : rows) {
        auto start = startOf(row);
        if (!start)
            continue;
        // These texts are more than labels: the search results parse them with the same formatter
        // to get the day back, so both sides must keep using dateFormatterDay().
        std::string day = formatter.string(*start);
        // Compares the formatted texts, not the dates, so that several sessions on one day leave a
        // single entry.
        if (std::find(texts.begin(), texts.end(), day) == texts.end())
            texts.push_back(std::move(day));
    }
    return texts;
}

std::optional<std::vector<std::string>> HVConferenceDayViewController::allPlaces() {
    auto context = services() ? services()->managedObjectContext() : nullptr;
    if (!context)
        return std::nullopt;
    store::FetchRequest request("HVConference");
    request.resultType = store::ResultType::Dictionaries;
    request.propertiesToFetch = {"location"};
    request.returnsDistinctResults = true;
    // Leaves out sessions with an empty room, and those whose room is exactly the one character
    // 0x7f, so neither appears among the choices.
    request.predicate = store::Predicate::parse("location.length > 0 && location != %@",
                                                {store::Any(fnd::Value(std::string(1, '\x7f')))});
    // Case is ignored for the order only, so names differing in case stay separate choices next to
    // each other.
    request.sortDescriptors = {store::SortDescriptor::caseInsensitive("location")};
    std::string error;
    auto rows = context->fetchDictionaries(request, &error);
    if (!error.empty()) {
        fnd::log("Unable to fetch places: {}", error);
        return std::nullopt;
    }
    std::vector<std::string> places;
    for (const auto& row : rows)
        if (const fnd::Value* place = row.find("location"); place && place->isText())
            places.push_back(std::string(place->asText()));
    return places;
}

// A list that could not be fetched is passed on as empty, so the search still opens, with no
// choices for that field.
void HVConferenceDayViewController::goToAdvancedSearch() {
    HVConferenceSearchViewController::open(*this, allDays().value_or(std::vector<std::string>{}),
                                           allPlaces().value_or(std::vector<std::string>{}));
}

// MARK: Life cycle

void HVConferenceDayViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    if (!content)
        return;
    auto self = fnd::sharedSelf(this);
    auto table = std::make_shared<ui::TableView>(content->frame(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(content->autoresizingMask());
    table->setBackgroundColor(gfx::Color::clear());
    // The aliasing constructor yields a pointer to the data source part of this object that shares
    // ownership with self. Building a shared pointer from the raw pointer instead would create a
    // second owner and destroy the controller twice. The delegate is passed in the same way.
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    table->setRowHeight(64);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The old content view goes only after its frame and resizing mask have been copied to the
    // table, which then takes its place in the main view.
    content->removeFromSuperview();
    main->setContentView(table);
    main->addSubview(table);
    tableView_ = table;
    tableViewInsets_ = {};
    fetchDays();
    if (advancedSearch()) {
        setToolbarItems(
            {flexibleBarButtomItem(),
             barButtonItemWithTitle(fnd::localizedString("global_search"),
                                    fnd::bindWeak(this, &HVConferenceDayViewController::goToAdvancedSearch)),
             flexibleBarButtomItem()});
    }
    table->reloadData();
}

void HVConferenceDayViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    // The table is null until viewDidLoad has found a content view, and it stays null if there is
    // none.
    if (tableView_)
        updateInsetsWithScrollView(*this, *tableView_, tableViewInsets_);
}

void HVConferenceDayViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    if (!advancedSearch())
        return;
    if (auto* navigation = navigationController()) {
        // The toolbar belongs to the navigation controller, which other screens share, so
        // viewWillDisappear hides it and resets its translucency.
        navigation->setToolbarHidden(false, animated);
        navigation->toolbar().setTranslucent(true);
    }
}

void HVConferenceDayViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    if (!advancedSearch())
        return;
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, animated);
        navigation->toolbar().setTranslucent(false);
    }
}

// MARK: Table

int HVConferenceDayViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The extra row is the "now" row at the top, which is there even with no days. Three days give
    // four rows, and row 3 shows days_[2].
    return static_cast<int>(days_.size()) + 1;
}

// Without a text colour the cell is left untouched. The caller passes the labels that belong to
// its own layout, while the standard text and detail labels are handled here.
void HVConferenceDayViewController::style(ui::TableViewCell& cell,
                                          const std::vector<std::shared_ptr<ui::Label>>& labels) const {
    auto d = design();
    auto tint = contentTextColor();
    if (!tint)
        return;
    const gfx::Color text = *tint;
    cell.textLabel().setTextColor(text);
    if (auto* detail = cell.detailTextLabel())
        detail->setTextColor(text);
    for (const auto& label : labels)
        if (label)
            label->setTextColor(text);
    cell.setBackgroundColor(gfx::Color::clear());
    auto background = std::make_shared<ui::View>();
    background->setBackgroundColor(color(d->contentOddColor()));
    cell.setBackgroundView(background);
    auto selected = std::make_shared<ui::View>();
    selected->setBackgroundColor(color(d->contentSelectionColor()));
    cell.setSelectedBackgroundView(selected);
}

std::shared_ptr<ui::TableViewCell> HVConferenceDayViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                        ui::IndexPath path) {
    if (path.row == 0) {
        // Made anew each time: its count follows the clock.
        auto now = std::make_shared<HVConferenceDayCell>(ui::TableViewCellStyle::Default, "");
        now->setFrame({0, 0, table.bounds().width(), table.rowHeight()});
        now->textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 22));
        now->textLabel().setTextAlignment(gfx::TextAlignment::Center);
        now->textLabel().setText(fnd::localizedString("global_now"));
        now->textLabel().setBackgroundColor(gfx::Color::clear());
        style(*now, {});
        now->setCount(currentHourConferencesCount());
        return now;
    }
    auto cell = table.dequeueReusableCell<HVConferenceDayCell>(HVConferenceDayCell::ReuseIdentifier);
    // Colours and selection style are set once, when the cell is created; a recycled cell only has
    // its texts and count replaced below.
    if (!cell) {
        cell = std::make_shared<HVConferenceDayCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel().setBackgroundColor(gfx::Color::clear());
        style(*cell, {cell->dayNameLabel(), cell->dayNumberLabel(), cell->monthLabel()});
    }
    const std::size_t index = static_cast<std::size_t>(path.row - 1);
    if (index >= days_.size())
        return cell;
    const fnd::DateComponents& day = days_[index];
    if (auto running = event()) {
        const auto& formatter = running->dateFormatter();
        auto weekdays = formatter.weekdaySymbols();
        auto months = formatter.monthSymbols();
        int weekday = day.weekday.value_or(0), month = day.month.value_or(0);
        // Weekdays and months count from 1 while the symbol lists start at 0, so weekday 1 reads
        // entry 0. A missing component becomes 0, fails the range test and gives an empty text.
        cell->dayNameLabel()->setText(weekday >= 1 && weekday <= static_cast<int>(weekdays.size())
                                          ? weekdays[static_cast<std::size_t>(weekday - 1)]
                                          : std::string());
        cell->monthLabel()->setText(month >= 1 && month <= static_cast<int>(months.size())
                                        ? months[static_cast<std::size_t>(month - 1)]
                                        : std::string());
    }
    cell->dayNumberLabel()->setText(std::to_string(day.day.value_or(0)));
    cell->setCount(daysCount_[index]);
    return cell;
}

gfx::Color HVConferenceDayViewController::backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path) const {
    auto d = design();
    if (!d)
        return gfx::Color::clear();
    auto* row = dynamic_cast<HVTableViewCell*>(&cell);
    // A favourite's highlight wins over the striping. Otherwise the row number decides: the "now"
    // row is 0 and takes the even colour, the first day is 1 and takes the odd one.
    std::string name = row && row->favorite()  ? d->contentHighlightColor()
                       : path.row % 2 == 1     ? d->contentOddColor()
                                               : d->contentEvenColor();
    return name.empty() ? gfx::Color::clear() : color(name);
}

// Replaces the background given in style(), because a recycled cell can come back on a row of the
// other parity.
void HVConferenceDayViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    auto background = std::make_shared<ui::View>();
    background->setBackgroundColor(backgroundColorForCell(cell, path));
    cell.setBackgroundView(background);
}

void HVConferenceDayViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto running = event();
    std::shared_ptr<HVViewController> opened;
    if (path.row == 0) {
        auto [start, end] = HVConferencesViewController::comingHour(fnd::Clock::current()->date());
        auto list = std::make_shared<HVConferencesViewController>();
        list->setStartDate(start);
        list->setEndDate(end);
        list->setTimeInterval(true);
        opened = list;
    } else if (running && static_cast<std::size_t>(path.row - 1) < days_.size()) {
        const fnd::Calendar& calendar = running->calendar();
        const fnd::DateComponents& day = days_[static_cast<std::size_t>(path.row - 1)];
        // Only year, month and day are passed on, which gives the start of that day in the event's
        // calendar, whatever time its first session begins.
        fnd::Date start = calendar.date({day.year, day.month, day.day, {}, {}, {}, {}}).value_or(fnd::Date());
        // A day added through the calendar follows clock changes, when it can last 23 or 25 hours.
        // The fixed 86400 seconds serve only if the calendar gives no date.
        fnd::Date end = calendar.dateByAdding(HVEventInfo::oneDayComponents(), start).value_or(start + 86400);
        // The top-level categories with a session starting in the day, both ends included; a failed count
        // opens the category list.
        std::size_t categories = std::numeric_limits<std::size_t>::max();
        if (auto context = services() ? services()->managedObjectContext() : nullptr) {
            store::FetchRequest request("HVConferenceCategory");
            request.predicate = store::Predicate::parse(
                "parentCategory == nil AND SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0",
                {store::Any(fnd::Value(start)), store::Any(fnd::Value(end))});
            std::string error;
            std::size_t counted = context->count(request, &error);
            if (error.empty())
                categories = counted;
        }
        // With none or one top-level category a category list would offer no choice, so the day's
        // sessions open directly: a count of 1 gives the session list, 2 the categories.
        if (categories > 1) {
            auto list = std::make_shared<HVConferenceCategoriesViewController>();
            list->setStartDay(start);
            list->setEndDay(end);
            opened = list;
        } else {
            auto list = std::make_shared<HVConferencesViewController>();
            list->setStartDate(start);
            list->setEndDate(end);
            opened = list;
        }
    }
    // Reached when a day row is tapped without a running event or its index is past the end. The
    // row is deselected at once, as no screen follows that could do it later.
    if (!opened) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    opened->onDeallocDeselectRowAtIndexPath(path, tableView_);
    pushScreen(opened, this);
}
