/*
 * Runs the conference search from end to end: the day screen's toolbar button opens the form, the
 * form's button runs the search, and the result list is checked by its sessions, sections and
 * cache name. The fixture first puts a configuration with the search switch in place, and the
 * tests then open the form through the day screen. The form is reached through the navigation
 * stack on a phone and through a modal controller on a pad. In both cases the results are read
 * from the top of the opener's stack, so the short waits after taps and pops must stay.
 */
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVVisitConference.h"
#include "Base/UI/HVConferenceCell.h"
#include "Modules/Catalogue/HVConferenceDayViewController.h"
#include "Modules/Catalogue/HVConferenceSearchForm.h"
#include "Modules/Catalogue/HVConferenceSearchResultsViewController.h"
#include "Modules/Catalogue/HVConferenceSearchViewController.h"
#include "Modules/Catalogue/HVConferenceViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "ProgrammeTestSupport.h"

namespace {

using Texts = std::vector<std::string>;

// The device is a constructor argument so that the pad fixture below can reuse all the helpers;
// the default keeps the class usable directly by TEST_F.
class ConferenceSearchTest : public ProgrammeTest {
protected:
    explicit ConferenceSearchTest(ui::Device device = ui::Device::iPhone()) : ProgrammeTest("en_GB", std::move(device)) {}

    void SetUp() override {
        ProgrammeTest::SetUp();
        // The switch sits three dictionaries deep. It is set before a test opens the day screen,
        // whose toolbar must offer the search.
        auto info = fnd::Value::dictionary({{"Sarvik", fnd::Value::dictionary({{"miscellaneous",
            fnd::Value::dictionary({{"advancedConferenceSearch", fnd::Value(true)}})}})}});
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info));
    }

    void TearDown() override {
        // The current configuration is static and outlives the fixture, so it is cleared here;
        // otherwise the switch would stay on for later tests in the same process.
        HVAppConfig::setCurrent(nullptr);
        ProgrammeTest::TearDown();
    }

    // The programme's home, then its toolbar's search button.
    std::shared_ptr<HVConferenceDayViewController> openSearchFromHome() {
        auto home = open(std::make_shared<HVConferenceDayViewController>());
        // A failed tap is only recorded, because the ASSERT macros cannot be used in a function
        // that returns a value. Callers therefore check the form themselves.
        EXPECT_TRUE(driver.tap(fnd::localizedString("global_search")));
        driver.wait(1);
        return home;
    }

    // Nine hours past midnight is well inside the day. The text must equal an entry of the form's
    // available days, since days are chosen by their text.
    std::string day(double midnight) const { return event->dateFormatterDay().string(fnd::Date(midnight + 9 * 3600)); }

    // The results of the choices, submitted through the form's button.
    std::shared_ptr<HVConferenceSearchResultsViewController> search(HVConferenceSearchViewController& form,
                                                                    const Texts& days, const Texts& places) {
        // An empty list becomes an empty array, which leaves that criterion open rather than
        // matching nothing.
        auto values = [](const Texts& texts) {
            fnd::Array array;
            for (const auto& text : texts)
                array.emplace_back(text);
            return fnd::Value(std::move(array));
        };
        // Both keys are written on each call, because the form keeps its choices between searches
        // and an earlier day or room would still narrow the next one.
        form.searchForm()->setValue("days", values(days));
        form.searchForm()->setValue("places", values(places));
        auto button = form.cellForKey("search");
        if (!button)
            return nullptr;
        // The action is called directly, without a touch; the first test covers the real tap on
        // this row.
        button->field().action(*button);
        driver.wait(1);
        // The cast gives null when another screen is on top, so the caller's ASSERT_TRUE also
        // catches a search that opened nothing.
        return std::dynamic_pointer_cast<HVConferenceSearchResultsViewController>(top());
    }

    static Texts sectionsOf(HVConferenceSearchResultsViewController& list) {
        Texts names;
        for (const auto& section : list.fetchedResultsController()->sections())
            names.push_back(section.name);
        return names;
    }
};

class ConferenceSearchPadTest : public ConferenceSearchTest {
protected:
    ConferenceSearchPadTest() : ConferenceSearchTest(ui::Device::iPad()) {}
};

} // namespace

// The home's search button pushes the form with every day and room; choosing nothing lists every session
// by day, one section a day, over the form.
TEST_F(ConferenceSearchTest, TheHomeOpensTheFormAndNothingChosenListsEverySessionByDay) {
    auto home = openSearchFromHome();
    auto form = std::dynamic_pointer_cast<HVConferenceSearchViewController>(top());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), fnd::localizedString("global_search"));
    EXPECT_EQ(form->searchForm()->availableDays, home->allDays());
    EXPECT_EQ(form->searchForm()->availablePlaces, home->allPlaces());
    auto fields = form->searchForm()->fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].key, "days");
    EXPECT_EQ(fields[0].header, fnd::localizedString("global_days"));
    EXPECT_TRUE(fields[0].multipleChoice);
    EXPECT_EQ(fields[0].options.size(), 3u);
    EXPECT_EQ(fields[1].key, "places");
    EXPECT_EQ(fields[1].options.size(), 4u);
    EXPECT_EQ(fields[2].type, ui::FormFieldType::Button);
    // Two matches, one for the days field and one for the places field.
    EXPECT_EQ(fields[2].header, "");
    // The empty choices read "All" in the form.
    EXPECT_EQ(driver.findAll(fnd::localizedString("global_all")).size(), 2u);
    EXPECT_FALSE(form->navigationItem().rightBarButtonItem());

    // The button's row, tapped as a finger does.
    auto button = form->cellForKey("search");
    ASSERT_TRUE(button);
    driver.tap(driver.screenCenter(*button));
    driver.wait(1);
    auto results = std::dynamic_pointer_cast<HVConferenceSearchResultsViewController>(top());
    ASSERT_TRUE(results);
    // The stack holds one screen below the day screen, then the day screen, the form and the
    // results. On a pad the count is three, as the form is not on this stack.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
    EXPECT_EQ(results->title(), fnd::localizedString("global_search"));
    // Three days of 40 sessions each make 120.
    EXPECT_EQ(results->fetchedResultsController()->fetchedObjects().size(), 120u);
    EXPECT_EQ(results->fetchedResultsControllerCacheName(), "cacheHVConferenceSearchResultsViewControllerSortedByDay");
    ASSERT_EQ(sectionsOf(*results).size(), 3u);
    EXPECT_EQ(results->fetchedResultsController()->sections()[0].objects.size(), 40u);
    EXPECT_EQ(results->sectionIndexTitlesForTableView(*results->tableView()).back(), HVItemsTableViewController::IndexBullet);
    // No sorting or toggle entries; the list opens at its top.
    EXPECT_TRUE(results->sortingModes().empty());
    EXPECT_FALSE(results->filteringMyVisitOption());
    EXPECT_EQ(results->tableView()->contentOffset().y, -results->tableView()->contentInset().top);
    // Back to the form, its choices kept.
    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_EQ(top(), form);
}

// Two rooms and a day: both must match; the key names the choices. Two days: a section each. A session
// starting at midnight belongs to the day before.
TEST_F(ConferenceSearchTest, DaysAndPlacesCombined) {
    // Only two of the four can match: the first starts exactly at midnight and so counts for the
    // previous day, and "Elsewhere" is in a room that is not chosen. They are added before the day
    // screen opens, as the form takes its days from that screen.
    addSession("At midnight", freeDay, freeDay + 1800, "Auditorium");
    addSession("Morning", freeDay + 9 * 3600, freeDay + 10 * 3600, "Auditorium");
    addSession("Elsewhere", freeDay + 10 * 3600, freeDay + 11 * 3600, "Room Rhône");
    addSession("At next midnight", freeDay + 86400, freeDay + 86400 + 1800, "Room Lumière");
    openSearchFromHome();
    auto form = std::dynamic_pointer_cast<HVConferenceSearchViewController>(top());
    ASSERT_TRUE(form);
    const std::string free = event->dateFormatterDay().string(fnd::Date(freeDay + 3600));
    const auto& available = form->searchForm()->availableDays;
    ASSERT_NE(std::find(available.begin(), available.end(), free), available.end());

    auto results = search(*form, {free}, {"Auditorium", "Room Lumière"});
    ASSERT_TRUE(results);
    EXPECT_EQ(namesOf(*results), (Texts{"Morning", "At next midnight"}));
    EXPECT_EQ(results->fetchedResultsControllerCacheName(),
              "cacheHVConferenceSearchResultsViewControllerFilterWithDays(" + free +
                  ")Places(Auditorium, Room Lumière)SortedByDay");
    nav->popViewController(false);
    driver.wait(0.5);

    // One room over the whole programme.
    results = search(*form, {}, {"Room Rhône"});
    ASSERT_TRUE(results);
    // This loop would also pass on an empty list. The count after it rules that out, since
    // "Elsewhere" puts at least one session in the room.
    for (const auto& session : results->fetchedResultsController()->fetchedObjects())
        EXPECT_EQ(session->attributeValue("location").asText(), "Room Rhône");
    EXPECT_EQ(results->fetchedResultsController()->fetchedObjects().size(),
              fetchAll<HVConference>("HVConference", "location == 'Room Rhône'").size());
    nav->popViewController(false);
    driver.wait(0.5);

    // Two days: both, a section each, in order of the days.
    results = search(*form, {day(demoFirstDay + 86400), day(demoFirstDay)}, {});
    ASSERT_TRUE(results);
    EXPECT_EQ(results->fetchedResultsController()->fetchedObjects().size(), 80u);
    const auto& sections = results->fetchedResultsController()->sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].objects.size(), 40u);
    EXPECT_LT(sections[0].objects.front()->attributeValue("startDate").asDate(),
              sections[1].objects.front()->attributeValue("startDate").asDate());
}

// A row as in the programme's lists: time range, room, visit button planning the session; a tap opens its card.
TEST_F(ConferenceSearchTest, RowsPlanAndOpenTheirSession) {
    openSearchFromHome();
    auto form = std::dynamic_pointer_cast<HVConferenceSearchViewController>(top());
    ASSERT_TRUE(form);
    auto results = search(*form, {day(demoFirstDay)}, {});
    ASSERT_TRUE(results);
    auto session = std::dynamic_pointer_cast<HVConference>(results->fetchedResultsController()->fetchedObjects().front());
    ASSERT_TRUE(session);
    auto cell = std::dynamic_pointer_cast<HVConferenceCell>(cellWithTitle(*results->tableView(), session->name()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->hourButton()->currentTitle(), "09:00 - 09:45");
    EXPECT_EQ(cell->detailTextLabel()->text(), session->location());
    logIn(true);
    tapVisitButton(*cell);
    ASSERT_EQ(visit->conferences().size(), 1u);
    EXPECT_EQ(visit->conferences().front()->conference(), session);
    // The cell is looked up again because the table may show the row in another cell after the
    // change.
    cell = std::dynamic_pointer_cast<HVConferenceCell>(cellWithTitle(*results->tableView(), session->name()));
    EXPECT_EQ(cell->visitImageName(), "full");

    // The touch lands on the title, so it selects the row instead of pressing the visit button.
    driver.tap(driver.screenCenter(cell->textLabel()));
    driver.wait(1);
    auto card = std::dynamic_pointer_cast<HVConferenceViewController>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->conference(), session);
}

// On a pad the form is presented with a close button that closes it without a search; a search closes it
// and pushes the results on the home's stack.
TEST_F(ConferenceSearchPadTest, TheFormIsPresentedAndTheResultsGoOnTheOpenersStack) {
    auto home = openSearchFromHome();
    auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(home->presentedViewController());
    ASSERT_TRUE(modal);
    auto form = std::dynamic_pointer_cast<HVConferenceSearchViewController>(modal->topViewController());
    ASSERT_TRUE(form);
    // The form keeps the opener's navigation controller, the stack on which its results appear.
    EXPECT_EQ(form->parentNavigationController(), nav);
    auto close = form->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(close);
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_EQ(top(), home);

    driver.tap(fnd::localizedString("global_search"));
    driver.wait(1);
    // The second opening makes its own modal and form, so both pointers are read again rather than
    // reused from the closed ones.
    modal = std::dynamic_pointer_cast<HVModalNavigationController>(home->presentedViewController());
    ASSERT_TRUE(modal);
    form = std::dynamic_pointer_cast<HVConferenceSearchViewController>(modal->topViewController());
    ASSERT_TRUE(form);
    auto results = search(*form, {}, {"Auditorium"});
    ASSERT_TRUE(results);
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_FALSE(results->fetchedResultsController()->fetchedObjects().empty());
    nav->popViewController(false);
    driver.wait(0.5);
    // Going back from the results leads straight to the day screen.
    EXPECT_EQ(top(), home);
}
