#include "Base/Core/HVAppConfig.h"
#include "Base/UI/HVConferenceCell.h"
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"
#include "Modules/Catalogue/HVConferenceDayViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "ProgrammeTestSupport.h"

#include <algorithm>

namespace {

using Texts = std::vector<std::string>;

class ConferenceDayTest : public ProgrammeTest {
protected:
    void TearDown() override {
        HVAppConfig::setCurrent(nullptr);
        ProgrammeTest::TearDown();
    }

    std::shared_ptr<HVConferenceDayViewController> openHome() {
        return open(std::make_shared<HVConferenceDayViewController>());
    }

    // The texts of the home's row: "now" or the day's weekday, number and month, then the count.
    static Texts rowOf(HVConferenceDayViewController& home, int row) {
        auto& table = *home.tableView();
        auto cell = std::dynamic_pointer_cast<HVConferenceDayCell>(home.cellForRowAtIndexPath(table, {0, row}));
        if (!cell)
            return {};
        if (row == 0)
            return {cell->textLabel().text(), cell->countLabel().text()};
        return {cell->dayNameLabel()->text(), cell->dayNumberLabel()->text(), cell->monthLabel()->text(),
                cell->countLabel().text()};
    }

    // How many sessions overlap the hour from that start, counted by hand.
    std::size_t overlapping(double start) {
        std::size_t count = 0;
        const double end = start + 3600;
        for (const auto& session : fetchAll<HVConference>("HVConference")) {
            double s = session->startDate()->seconds, e = session->endDate()->seconds;
            if ((s > start && s <= end) || (e > start && e <= end) || (s <= start && e >= end))
                ++count;
        }
        return count;
    }
};

} // namespace

// The menu's "Programme" opens the home: "now", then the demo's three days in order with 40 sessions each,
// counted in the event's zone whatever the device's; "now" counts the sessions touching the coming hour.
TEST_F(ConferenceDayTest, TheMenuOpensTheDaysWithTheirCounts) {
    setNow(demoFirstDay + 10 * 3600 + 5 * 60 + 30);
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    services->take();
    ASSERT_TRUE(tapMenuEntry("Programme"));
    driver.wait(0.5);
    auto home = std::dynamic_pointer_cast<HVConferenceDayViewController>(top());
    ASSERT_TRUE(home);
    auto stats = services->take("stat");
    EXPECT_NE(std::find(stats.begin(), stats.end(), "stat SCHE"), stats.end());
    EXPECT_EQ(services->take("page"), Texts{"page Accueil_Scheduler 5"});

    ASSERT_EQ(home->tableView()->numberOfRowsInSection(0), 4);
    const std::size_t now = overlapping(demoFirstDay + 10 * 3600 + 5 * 60);
    EXPECT_EQ(now, 12u);
    EXPECT_EQ(rowOf(*home, 0), (Texts{fnd::localizedString("global_now"), std::to_string(now)}));
    EXPECT_EQ(rowOf(*home, 1), (Texts{"Tuesday", "9", "June", "40"}));
    EXPECT_EQ(rowOf(*home, 2), (Texts{"Wednesday", "10", "June", "40"}));
    EXPECT_EQ(rowOf(*home, 3), (Texts{"Thursday", "11", "June", "40"}));
    EXPECT_TRUE(driver.find("Wednesday"));
    // Without the configuration's switch, no search button.
    EXPECT_TRUE(home->toolbarItems().empty());
    EXPECT_TRUE(nav->isToolbarHidden());

    // "Now" opens the coming hour's list, with the same sessions.
    driver.tap(fnd::localizedString("global_now"));
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVConferencesViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isTimeInterval());
    EXPECT_EQ(list->startDate(), fnd::Date(demoFirstDay + 10 * 3600 + 5 * 60));
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().size(), now);
}

// Every demo day spreads over several top-level categories: a day opens its category list; a day whose
// sessions share one category opens the day's list.
TEST_F(ConferenceDayTest, ADayOpensItsCategoriesOrItsList) {
    auto category = topConferenceCategory(0);
    addSession("Opening", freeDay + 9 * 3600, freeDay + 10 * 3600, "Room A", category);
    addSession("Closing", freeDay + 17 * 3600, freeDay + 18 * 3600, "Room A", category);
    auto home = openHome();
    ASSERT_EQ(home->days().size(), 4u);
    home->tableView()->userSelectRow({0, 1});
    driver.wait(0.5);
    auto categories = std::dynamic_pointer_cast<HVConferenceCategoriesViewController>(top());
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->startDay(), fnd::Date(demoFirstDay));
    EXPECT_EQ(categories->endDay(), fnd::Date(demoFirstDay + 86400));
    EXPECT_GT(categories->fetchedResultsController()->fetchedObjects().size(), 1u);
    nav->popViewController(false);
    driver.wait(0.5);

    home->tableView()->userSelectRow({0, 4});
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVConferencesViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isTimeInterval());
    EXPECT_EQ(list->startDate(), fnd::Date(freeDay));
    EXPECT_EQ(namesOf(*list), (Texts{"Opening", "Closing"}));
}

// A session starting at midnight counts on its own day in the home, but the day's list leaves it to the day
// before.
TEST_F(ConferenceDayTest, AMidnightStartCountsOnItsDayButListsTheDayBefore) {
    addSession("At midnight", freeDay, freeDay + 1800);
    addSession("Morning", freeDay + 9 * 3600, freeDay + 10 * 3600);
    auto home = openHome();
    ASSERT_EQ(home->days().size(), 4u);
    EXPECT_EQ(rowOf(*home, 4), (Texts{"Saturday", "20", "June", "2"}));
    home->tableView()->userSelectRow({0, 4});
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVConferencesViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(namesOf(*list), Texts{"Morning"});
}

// A programme without sessions shows "now" alone, with 0.
TEST_F(ConferenceDayTest, AProgrammeWithoutSessionsShowsNowAlone) {
    for (const auto& session : fetchAll<HVConference>("HVConference"))
        context->deleteObject(session);
    ASSERT_TRUE(context->save());
    auto home = openHome();
    EXPECT_EQ(home->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(rowOf(*home, 0), (Texts{fnd::localizedString("global_now"), "0"}));
    EXPECT_EQ(home->allDays(), Texts{});
    EXPECT_EQ(home->allPlaces(), Texts{});
}

// With the configuration's switch, the toolbar holds the search button between flexible spaces; the search
// gets every day text in order and the rooms by name, without the empty-value marker.
TEST_F(ConferenceDayTest, TheSearchButtonAndItsChoices) {
    auto info = fnd::Value::dictionary({{"Sarvik", fnd::Value::dictionary({{"miscellaneous",
        fnd::Value::dictionary({{"advancedConferenceSearch", fnd::Value(true)}})}})}});
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info));
    auto home = openHome();
    ASSERT_EQ(home->toolbarItems().size(), 3u);
    EXPECT_EQ(home->toolbarItems()[1]->title(), fnd::localizedString("global_search"));
    EXPECT_FALSE(nav->isToolbarHidden());
    const auto& day = event->dateFormatterDay();
    EXPECT_EQ(home->allDays(), (Texts{day.string(fnd::Date(demoFirstDay + 9 * 3600)),
                                      day.string(fnd::Date(demoFirstDay + 86400 + 9 * 3600)),
                                      day.string(fnd::Date(demoFirstDay + 2 * 86400 + 9 * 3600))}));
    EXPECT_EQ(home->allPlaces(), (Texts{"Auditorium", "Room Lumière", "Room Rhône", "Workshop stage"}));
    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_TRUE(nav->isToolbarHidden());
}

// A day's categories each list only their own sessions: every demo session's title opens with its topic.
TEST_F(ConferenceDayTest, EachCategoryOfADayListsOnlyItsOwnSessions) {
    auto home = openHome();
    home->tableView()->userSelectRow({0, 1});
    driver.wait(0.5);
    auto categories = std::dynamic_pointer_cast<HVConferenceCategoriesViewController>(top());
    ASSERT_TRUE(categories);
    const auto shown = categories->fetchedResultsController()->fetchedObjects();
    ASSERT_GT(shown.size(), 1u);
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const std::string topic = std::dynamic_pointer_cast<HVConferenceCategory>(shown[row])->name();
        SCOPED_TRACE(topic);
        categories->tableView()->userSelectRow({0, int(row)});
        driver.wait(0.5);
        auto list = std::dynamic_pointer_cast<HVConferencesViewController>(top());
        ASSERT_TRUE(list);
        const Texts names = namesOf(*list);
        EXPECT_FALSE(names.empty());
        for (const auto& name : names)
            EXPECT_EQ(name.rfind(topic + ": ", 0), 0u) << name;
        nav->popViewController(false);
        driver.wait(0.5);
    }
}
