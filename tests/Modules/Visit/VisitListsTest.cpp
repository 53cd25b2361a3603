// The visit lists: the planned items of one kind, their sorting modes with sections and index, the done mark
// and the visit button, the locate entry with its pins and statistics, and what the add row, the navigation
// entry and a row open.
#include "Base/Model/HVConference.h"
#include "Base/Model/HVExhibitor.h"
#include "Platform/Foundation/Bundle.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Base/UI/HVConferenceCell.h"
#include "Modules/Visit/HVVisitConferencesViewController.h"
#include "Modules/Visit/HVVisitExhibitorsViewController.h"
#include "Modules/Visit/HVVisitProductsViewController.h"
#include "Modules/Visit/HVVisitSpeakersViewController.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "tests/Modules/Visit/VisitPlanTestSupport.h"

namespace {

// Pushes each list onto the navigation stack and reads most results from its fetched results
// controller, so rows outside the visible part of the table count too. Cells are fetched only
// where a test looks at a row's buttons or texts.
class VisitListsTest : public VisitPlanTest {
protected:
    // The list is built here, so whatever must shape its first state, such as the module's sort or
    // removed places, has to be set before this call.
    template <typename T> std::shared_ptr<T> openList() {
        auto list = std::make_shared<T>();
        nav->pushViewController(list, false);
        driver.wait(1);
        return list;
    }
    // Names come in the list's current order. An item without a name gives an empty string, so the
    // size still equals the number of listed items.
    static std::vector<std::string> names(HVTableViewController& list) {
        std::vector<std::string> out;
        for (const auto& item : list.fetchedResultsController()->fetchedObjects())
            out.push_back(item->attributeValue("name").textOr(""));
        return out;
    }
    // These are the raw names the sections are grouped by, such as "*", and not the titles shown
    // in the headers.
    static std::vector<std::string> sectionNames(HVTableViewController& list) {
        std::vector<std::string> out;
        for (const auto& section : list.fetchedResultsController()->sections())
            out.push_back(section.name);
        return out;
    }
    // Gives null when the row's cell is of another class, so the result needs a check before use.
    template <typename Cell> std::shared_ptr<Cell> cellAt(HVTableViewController& list, int section, int row) {
        return std::dynamic_pointer_cast<Cell>(list.tableView()->cellForRowAtIndexPath(ui::IndexPath(section, row)));
    }
    // A null view ends only this helper; the calling test goes on. After the tap, changes to the
    // store are settled so that the list can be read at once.
    void tap(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        driver.tap(driver.screenCenter(*view));
        driver.wait(1);
        settleChanges();
    }
    // Options are found by their localized title. The first match wins, and null means that the
    // screen has no such entry.
    std::shared_ptr<HVOption> customOption(HVViewController& screen, const std::string& key) {
        for (const auto& option : screen.options.customOptions()->options())
            if (option->title() == fnd::localizedString(key))
                return option;
        return nullptr;
    }
    void conferenceModuleSort(const std::string& sort) {
        event->moduleWithName("scheduler")->setAttributeValue("sort", fnd::Value(sort));
    }
    // Deletes the place objects themselves, which leaves the item with nothing to pin on a map.
    void unlocate(const store::ObjectPtr& item) {
        for (const auto& place : item->toMany("locations"))
            context->deleteObject(place);
    }
};

} // namespace

TEST_F(VisitListsTest, OnlyPlannedItemsAreListedAndTheVisitButtonTakesOneOut) {
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(2));
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(5));
    auto list = openList<HVVisitExhibitorsViewController>();
    // mutablePredicates takes the key as a variable, so the lambda provides one and keeps it out
    // of the test's scope.
    auto predicates = [&] {
        std::string key;
        return list->mutablePredicates(key, "alpha");
    }();
    ASSERT_FALSE(predicates.empty());
    // Comparing with the description of a parsed predicate keeps the test free of the way
    // descriptions are formatted.
    EXPECT_EQ(predicates.front()->description(), store::Predicate::parse("visit != nil")->description());
    ASSERT_EQ(names(*list).size(), 2u);
    EXPECT_TRUE(list->addCell());
    EXPECT_TRUE(list->searchBar());

    // The visit button deletes the plan record; the row leaves at once.
    auto row = cellAt<HVVisitToDoCell>(*list, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->visitImageName(), "full");
    // The exhibitor and its plan record are picked up before the tap, because afterwards the list
    // no longer leads to them.
    auto gone = list->fetchedResultsController()->fetchedObjects().front();
    auto record = gone->toOne("visit");
    tap(row->visitButton());
    EXPECT_TRUE(record->isDeleted());
    // Only the plan record is deleted. The exhibitor stays in the store and merely loses its link
    // to the visit.
    EXPECT_FALSE(gone->toOne("visit"));
    EXPECT_EQ(names(*list).size(), 1u);
    EXPECT_EQ(visit->toMany("exhibitors").size(), 1u);
}

TEST_F(VisitListsTest, TheDoneToggleMarksTheRecordAndKeepsTheRowInPlace) {
    for (int id : {2, 5, 9})
        plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(id));
    auto list = openList<HVVisitExhibitorsViewController>();
    auto before = names(*list);
    auto item = exhibitor(5);
    // The sorting decides where exhibitor 5 lands among the three, so its position is looked up.
    auto found = list->fetchedResultsController()->indexPathForObject(item);
    ASSERT_TRUE(found);
    const int section = static_cast<int>(found->section), index = static_cast<int>(found->row);
    auto row = cellAt<HVVisitToDoCell>(*list, section, index);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->toDoButton()->isSelected());
    tap(row->toDoButton());
    EXPECT_TRUE(item->toOne("visit")->attributeValue("done").asBool());
    // Marking an item as done neither moves it nor takes it off the list; only the visit button
    // does that.
    EXPECT_EQ(names(*list), before);
    // The cell is asked for again, as the table may show the row with another cell after the
    // change.
    row = cellAt<HVVisitToDoCell>(*list, section, index);
    EXPECT_TRUE(row->toDoButton()->isSelected());
    tap(row->toDoButton());
    EXPECT_FALSE(item->toOne("visit")->attributeValue("done").asBool());
    EXPECT_FALSE(cellAt<HVVisitToDoCell>(*list, section, index)->toDoButton()->isSelected());
}

TEST_F(VisitListsTest, AnEmptyPlanShowsTheSearchBarAndTheAddRowWithTheLocateEntryOff) {
    auto list = openList<HVVisitExhibitorsViewController>();
    EXPECT_TRUE(names(*list).empty());
    EXPECT_TRUE(list->searchBar());
    EXPECT_TRUE(driver.find(fnd::localizedString("global_add_an_item")));
    // With nothing planned the entry exists but is disabled. Lists of kinds without places have no
    // such entry at all and give null here.
    ASSERT_TRUE(list->locateOnMapOption());
    EXPECT_FALSE(list->locateOnMapOption()->isEnabled());
    EXPECT_EQ(customOption(*list, "global_locate_on_map"), list->locateOnMapOption());

    // The add row and the navigation entry open the exhibitor catalogue.
    tap(driver.find(fnd::localizedString("global_add_an_item")));
    // take() also empties the record of calls, so the check at the end of the test sees only the
    // second opening.
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToExhibitorFromViewController:"});
    EXPECT_EQ(top()->title(), "goToExhibitorFromViewController:");
    // Back to the list first: the second opening has to start from this screen.
    nav->popViewController(false);
    driver.wait(1);
    std::shared_ptr<HVOption> entry;
    for (const auto& option : list->options.navigationOptions()->options())
        if (option->title() == event->nameForModuleWithName("exhibitor"))
            entry = option;
    ASSERT_TRUE(entry);
    // The action is performed directly, with the option as its sender, so the options menu need
    // not be opened.
    entry->action().perform(entry);
    driver.wait(1);
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToExhibitorFromViewController:"});
}

TEST_F(VisitListsTest, TheLocateEntryFollowsTheListedPlacesAndPinsEachListedItem) {
    auto located = exhibitor(2), placeless = exhibitor(3);
    // The place is removed before the list opens, so that the entry's first state already rests on
    // exhibitor 2 alone.
    unlocate(placeless);
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", placeless);
    auto record = plan("HVVisitExhibitor", "exhibitors", "exhibitor", located);
    auto list = openList<HVVisitExhibitorsViewController>();
    ASSERT_TRUE(list->locateOnMapOption());
    EXPECT_TRUE(list->locateOnMapOption()->isEnabled());

    // Drops the statistics recorded so far; what follows must come from the locate action.
    services->take("stat");
    list->locateOnMapOption()->action().perform(list->locateOnMapOption());
    driver.wait(1);
    auto stats = services->take("stat");
    // The order in which statistics are sent does not matter here, so they are sorted before the
    // comparison.
    std::sort(stats.begin(), stats.end());
    // Every listed exhibitor is reported, even number 3, which has no place. Pins, in contrast,
    // come only from places, one for each place of number 2.
    EXPECT_EQ(stats, (std::vector<std::string>{"stat LEXHIB 2", "stat LEXHIB 3"}));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].pins.size(), located->toMany("locations").size());
    for (const auto& [pin, map] : maps[0].pins) {
        EXPECT_EQ(pin->title1(), located->attributeValue("name").textOr(""));
        EXPECT_EQ(pin->title2(), std::dynamic_pointer_cast<HVExhibitor>(located)->location());
    }
    nav->popViewController(false);
    driver.wait(1);

    // Removing the last located exhibitor turns the entry off.
    context->deleteObject(record);
    // Only the plan record was deleted. Once the change has settled, the placeless exhibitor is
    // the one left in the list, and nothing remains to locate.
    settleChanges();
    driver.wait(1);
    EXPECT_EQ(names(*list).size(), 1u);
    EXPECT_FALSE(list->locateOnMapOption()->isEnabled());
}

TEST_F(VisitListsTest, ExhibitorsByHallLeadWithTheHighlightedAndIndexBullets) {
    // Exhibitor 25, the highlighted one, is planned last, so planning order cannot be what brings
    // it to the top.
    for (int id : {2, 5, 9, 25})
        plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(id));
    auto list = openList<HVVisitExhibitorsViewController>();
    ASSERT_TRUE(exhibitor(25)->attributeValue("highlighted").asBool());
    const auto& modes = list->sortingModes();
    // The mode is searched by its key because its position is not fixed. Modes with fewer than two
    // entries are passed over, since mode[1] would read past their end.
    auto hall = std::find_if(modes.begin(), modes.end(), [](const auto& mode) { return mode.size() > 1 && mode[1] == "hall"; });
    ASSERT_NE(hall, modes.end());
    // sort() takes the position of the mode within sortingModes(), not its key.
    list->sort(static_cast<std::size_t>(hall - modes.begin()));
    driver.wait(1);
    EXPECT_TRUE(list->highlightedFirst());
    auto sections = sectionNames(*list);
    ASSERT_GE(sections.size(), 2u);
    // Highlighted exhibitors get a section of their own, named "*", ahead of the halls.
    EXPECT_EQ(sections.front(), "*");
    EXPECT_EQ(list->fetchedResultsController()->sections().front().objects.front(), exhibitor(25));
    // One bullet per section after the search symbol.
    auto index = list->sectionIndexTitlesForTableView(*list->tableView());
    // The search symbol takes the first place of the index, so every section sits one further on:
    // the title at 2 leads to section 1.
    ASSERT_EQ(index.size(), sections.size() + 1);
    EXPECT_EQ(index.front(), ui::TableViewIndexSearch);
    for (std::size_t i = 1; i < index.size(); ++i)
        EXPECT_EQ(index[i], HVItemsTableViewController::IndexBullet);
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), index[2], 2), 1);

    // By country: two-letter index titles.
    auto country = std::find_if(modes.begin(), modes.end(), [](const auto& mode) { return mode.size() > 1 && mode[1] == "country"; });
    // The same list is sorted anew by country, which changes both the key path of the sections and
    // the length of the index titles.
    ASSERT_NE(country, modes.end());
    list->sort(static_cast<std::size_t>(country - modes.begin()));
    driver.wait(1);
    EXPECT_EQ(list->sectionNameKeyPath(), "sectionCountry");
    EXPECT_EQ(list->numberOfCharForSectionIndexTitle(), 2u);
}

TEST_F(VisitListsTest, ConferencesByDayAreSectionedByTheLongDateWithDayNumbersInTheIndex) {
    std::vector<std::shared_ptr<HVConference>> planned;
    store::FetchRequest request("HVConference");
    // Sorted by start, the first and last results are the sessions furthest apart in time.
    request.sortDescriptors = {store::SortDescriptor("startDate")};
    auto all = context->fetch(request);
    ASSERT_GE(all.size(), 2u);
    // The first and the last sessions: two days, unless the programme has one.
    for (const auto& item : {all.front(), all.back()})
        plan("HVVisitConference", "conferences", "conference", item);
    auto first = std::dynamic_pointer_cast<HVConference>(all.front());
    auto last = std::dynamic_pointer_cast<HVConference>(all.back());
    auto list = openList<HVVisitConferencesViewController>();
    ASSERT_EQ(list->sortingMode(), std::string("hour"));
    auto sections = sectionNames(*list);
    // If both sessions fall on the same day, a single section is expected, and the index shrinks
    // along with it.
    std::vector<std::string> days{first->dayUS()};
    if (last->dayUS() != first->dayUS())
        days.push_back(last->dayUS());
    EXPECT_EQ(sections, days);
    // The section is grouped by dayUS, but its header shows the same day through the event's own
    // day formatter.
    EXPECT_EQ(list->titleForHeaderInSection(*list->tableView(), 0), event->dateFormatterDay().string(*first->startDate()));
    auto index = list->sectionIndexTitlesForTableView(*list->tableView());
    ASSERT_EQ(index.size(), days.size() + 1);
    EXPECT_EQ(index[0], ui::TableViewIndexSearch);
    // The index shows the two characters from position 8 of the section name: 2026-06-09 would
    // give 09.
    EXPECT_EQ(index[1], days[0].substr(8, 2));
    // The search symbol scrolls to the top and picks no section; a day picks its own.
    list->tableView()->setContentOffset({0, 300}, false);
    // -1 stands for no section. Day titles start at position 1 of the index, so the first of them
    // leads to section 0.
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), index[0], 0), -1);
    EXPECT_LE(list->tableView()->contentOffset().y, 0);
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), index[1], 1), 0);

    // The row: the time range and the visit and to-do buttons of a conference cell.
    auto row = cellAt<HVConferenceCell>(*list, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->hourButton()->currentTitle(), event->dateFormatterTime().string(*first->startDate()) + " - " +
                                              event->dateFormatterTime().string(*first->endDate()));
    EXPECT_EQ(row->toDoButton()->tag(), 1);
    EXPECT_EQ(row->visitImageName(), "full");

    // By room: the rooms' sections, in start order within them.
    list->sort(1);
    driver.wait(1);
    EXPECT_EQ(list->sectionNameKeyPath(), "sectionLocation");
    EXPECT_EQ(list->numberOfCharForSectionIndexTitle(), HVItemsTableViewController::WholeSectionName);
}

TEST_F(VisitListsTest, ConferencesWithoutHourOrPlaceModeAreListedByStartThenNameWithoutSections) {
    // The list takes its first sorting mode from the module, so this has to be set before it
    // opens.
    conferenceModuleSort("alpha");
    store::FetchRequest request("HVConference");
    request.sortDescriptors = {store::SortDescriptor("startDate")};
    auto all = context->fetch(request);
    ASSERT_GE(all.size(), 3u);
    // Two sessions at the same start, whose names decide, and a later one.
    std::vector<store::ObjectPtr> expected{all[0], all[1], all.back()};
    // Both sessions get the same start, so the name has to decide. "Alpha talk" belongs before
    // "zeta talk", and the swap below puts the expected order right.
    expected[0]->setAttributeValue("name", fnd::Value("zeta talk"));
    expected[1]->setAttributeValue("name", fnd::Value("Alpha talk"));
    expected[1]->setAttributeValue("startDate", expected[0]->attributeValue("startDate"));
    std::swap(expected[0], expected[1]);
    // The third session must start strictly later; with an equal start its name would decide its
    // place as well.
    ASSERT_LT(expected[1]->attributeValue("startDate").asDate(), expected[2]->attributeValue("startDate").asDate());
    // Planned in an order other than the expected one, so that a list left in planning order fails
    // the check.
    for (const auto& item : {expected[2], expected[0], expected[1]})
        plan("HVVisitConference", "conferences", "conference", item);
    auto list = openList<HVVisitConferencesViewController>();
    EXPECT_EQ(list->sortingMode(), std::string("alpha"));
    EXPECT_EQ(list->sectionNameKeyPath(), "");
    EXPECT_EQ(sectionNames(*list).size(), 1u);
    // The objects themselves are compared, not their names, so each row has to be the very same
    // record.
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects(), expected);
}

TEST_F(VisitListsTest, TheConferenceLocateSendsOneStatisticPerListedSession) {
    store::FetchRequest request("HVConference");
    request.sortDescriptors = {store::SortDescriptor("startDate")};
    auto all = context->fetch(request);
    store::ObjectPtr roomless, inRoom;
    // Keeps the last session of each sort, one with a place and one without; the test needs both.
    for (const auto& item : all)
        (item->toMany("locations").empty() ? roomless : inRoom) = item;
    ASSERT_TRUE(roomless && inRoom);
    plan("HVVisitConference", "conferences", "conference", roomless);
    plan("HVVisitConference", "conferences", "conference", inRoom);
    auto list = openList<HVVisitConferencesViewController>();
    ASSERT_TRUE(list->locateOnMapOption());
    // One session with a place is enough to enable the entry.
    EXPECT_TRUE(list->locateOnMapOption()->isEnabled());
    services->take("stat");
    list->locateOnMapOption()->action().perform(list->locateOnMapOption());
    driver.wait(1);
    auto stats = services->take("stat");
    std::sort(stats.begin(), stats.end());
    // Both sessions are reported by their ids, including the one without a room, while only the
    // other one yields pins.
    std::vector<std::string> expected{"stat LSCHE " + roomless->attributeValue("id").stringValue(),
                                      "stat LSCHE " + inRoom->attributeValue("id").stringValue()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stats, expected);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].pins.size(), inRoom->toMany("locations").size());
}

TEST_F(VisitListsTest, SpeakerRowsJoinFunctionAndCompanyLeavingOutAMissingPart) {
    auto both = speaker(1), companyOnly = speaker(2), functionOnly = speaker(3);
    // A part can be missing in two ways, as a null value or as an empty text. Neither may leave a
    // stray space beside the part that remains.
    companyOnly->setAttributeValue("function", fnd::Value());
    functionOnly->setAttributeValue("company", fnd::Value(""));
    EXPECT_EQ(HVVisitSpeakersViewController::functionAndCompany(*both),
              std::string(both->attributeValue("function").asText()) + " " +
                  std::string(both->attributeValue("company").asText()));
    EXPECT_EQ(HVVisitSpeakersViewController::functionAndCompany(*companyOnly), companyOnly->attributeValue("company").asText());
    EXPECT_EQ(HVVisitSpeakersViewController::functionAndCompany(*functionOnly), functionOnly->attributeValue("function").asText());

    plan("HVVisitSpeaker", "speakers", "speaker", companyOnly);
    auto list = openList<HVVisitSpeakersViewController>();
    auto row = cellAt<HVVisitToDoCell>(*list, 0, 0);
    ASSERT_TRUE(row);
    // The row's second line follows the same rule as the function tested above: the company stands
    // alone.
    EXPECT_EQ(row->detailTextLabel()->text(), companyOnly->attributeValue("company").asText());
    EXPECT_FALSE(list->locateOnMapOption());

    // A row opens the speaker's card.
    tap(row);
    // The title holds the speaker's name, which shows that the card belongs to the row that was
    // tapped.
    EXPECT_EQ(top()->title(), "card of " + std::string(companyOnly->attributeValue("name").asText()));
}

TEST_F(VisitListsTest, ProductsListThePlannedProductsWithTheirPrice) {
    plan("HVVisitProduct", "products", "product", product(3));
    auto list = openList<HVVisitProductsViewController>();
    ASSERT_EQ(names(*list),
              std::vector<std::string>{std::string(product(3)->attributeValue("name").asText())});
    auto row = cellAt<HVVisitToDoCell>(*list, 0, 0);
    ASSERT_TRUE(row);
    // A product without a price is expected to show an empty second line.
    EXPECT_EQ(row->detailTextLabel()->text(), product(3)->attributeValue("price").textOr(""));
    EXPECT_FALSE(list->locateOnMapOption());
}
