/*
 * Turns the chosen day texts and rooms into a store predicate and shows the matching sessions in
 * sections. The day texts are read back into dates with the event's formatter, so they must have
 * been written by that same formatter. Each rebuild of the request passes one cache key through
 * the predicates and then the sort descriptors; both append to it, and the finished key names the
 * cache before the list reloads.
 */
#include "Modules/Catalogue/HVConferenceSearchResultsViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVEventInfo.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/TableView.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

HVConferenceSearchResultsViewController::HVConferenceSearchResultsViewController(std::vector<std::string> days,
                                                                                 std::vector<std::string> places)
    : days_(std::move(days)), places_(std::move(places)) {
    // Neither sorting modes nor toggles: the options panel offers none.
    setSortingModes({});
    setFilteringModes({});
}

void HVConferenceSearchResultsViewController::viewDidLoad() {
    HVConferencesViewController::viewDidLoad();
    setTitle(fnd::localizedString("global_search"));
    updateFetchRequest();
}

void HVConferenceSearchResultsViewController::updateFetchRequest() {
    std::string cacheKey;
    cacheKey.reserve(64);
    auto predicates = mutablePredicates(cacheKey, std::string());
    // With nothing chosen and nothing added by the base there may be no predicate at all, and the
    // list then matches every session.
    setPredicate(predicates.empty() ? store::Predicate::truePredicate() : store::Predicate::andPredicate(predicates));
    setSortDescriptors(mutableSortDescriptors(cacheKey, std::string()));
    setFetchedResultsControllerCacheName(fmt::format("cache{}{}", screenClassName(), cacheKey));
    reload();
    for (const auto& table : {tableView(), searchTableView()})
        if (table)
            table->setContentOffset({0, -table->contentInset().top}, false);
}

std::vector<std::shared_ptr<store::Predicate>>
HVConferenceSearchResultsViewController::mutablePredicates(std::string& cacheKey, const std::string& key) {
    // The list base's toggles and category only: no window of dates.
    auto predicates = HVItemsTableViewController::mutablePredicates(cacheKey, key);
    if (days_.empty() && places_.empty())
        return predicates;
    if (!places_.empty()) {
        fnd::Array rooms;
        for (const auto& place : places_)
            rooms.emplace_back(place);
        // Rooms are alternatives to each other, but this test and the one for days are separate
        // entries that must both hold: two rooms and one day give that day's sessions in either
        // room.
        predicates.push_back(store::Predicate::parse("location IN %@", {store::Any(fnd::Value(std::move(rooms)))}));
    }
    if (!days_.empty()) {
        auto running = event();
        std::vector<std::shared_ptr<store::Predicate>> windows;
        for (const auto& day : days_) {
            std::optional<fnd::Date> start = running ? running->dateFormatterDay().date(day) : std::nullopt;
            std::optional<fnd::Date> end;
            if (start)
                end = running->calendar().dateByAdding(HVEventInfo::oneDayComponents(), *start);
            // A day the formatter cannot read matches nothing.
            if (!start || !end) {
                // Inside the "or" below, a false entry drops only its own day. If no day can be
                // read, the whole test is false and the list is empty, not unfiltered.
                windows.push_back(store::Predicate::parse("FALSEPREDICATE"));
                continue;
            }
            windows.push_back(store::Predicate::parse("startDate > %@ AND startDate <= %@",
                                                      {store::Any(fnd::Value(*start)), store::Any(fnd::Value(*end))}));
        }
        predicates.push_back(store::Predicate::orPredicate(windows));
    }
    // Different choices need different cache names. Days A and B with no room add
    // "FilterWithDays(A, B)Places()".
    cacheKey += fmt::format("FilterWithDays({})Places({})", fmt::join(days_, ", "), fmt::join(places_, ", "));
    return predicates;
}

std::vector<store::SortDescriptor> HVConferenceSearchResultsViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                                  const std::string&) {
    cacheKey += "SortedByDay";
    // Sections are cut from consecutive rows, so the order by start below is also what keeps the
    // sessions of one day together.
    setSectionNameKeyPath("sectionDay");
    setNumberOfCharForSectionIndexTitle(WholeSectionName);
    return {store::SortDescriptor("startDate")};
}
