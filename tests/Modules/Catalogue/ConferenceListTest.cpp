#include "Base/Model/HVVisitConference.h"
#include "Base/UI/HVConferenceCell.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "ProgrammeTestSupport.h"

#include <fmt/format.h>

namespace {

using Texts = std::vector<std::string>;

class ConferenceListTest : public ProgrammeTest {
protected:
    explicit ConferenceListTest(const char* locale = "en_GB") : ProgrammeTest(locale) {}

    std::shared_ptr<HVConferencesViewController> openList(std::optional<double> start, std::optional<double> end,
                                                          bool overlap = false) {
        auto list = std::make_shared<HVConferencesViewController>();
        if (start)
            list->setStartDate(fnd::Date(*start));
        if (end)
            list->setEndDate(fnd::Date(*end));
        list->setTimeInterval(overlap);
        return open(list);
    }

    std::shared_ptr<HVConferencesViewController> openDay(double midnight) {
        return openList(midnight, midnight + 86400);
    }

    static Texts headers(HVConferencesViewController& list) {
        Texts titles;
        auto& table = *list.tableView();
        for (int s = 0; s < list.numberOfSectionsInTableView(table); ++s)
            titles.push_back(list.titleForHeaderInSection(table, s));
        return titles;
    }
};

// A list of a whole day takes the starts after its midnight, up to and including the next midnight; its title
// is the day in the medium style, the day leads the page's categories.
TEST_F(ConferenceListTest, AWholeDayTakesStartsAfterMidnightUpToTheNextMidnight) {
    addSession("Day before", freeDay - 3600, freeDay - 1800);
    addSession("At midnight", freeDay, freeDay + 1800);
    addSession("Morning", freeDay + 9 * 3600, freeDay + 10 * 3600);
    addSession("At next midnight", freeDay + 86400, freeDay + 86400 + 1800);
    addSession("Day after", freeDay + 86400 + 60, freeDay + 86400 + 1800);
    services->take();
    auto list = openDay(freeDay);
    EXPECT_EQ(namesOf(*list), (Texts{"Morning", "At next midnight"}));
    const std::string day = event->dateFormatterDayMediumStyle().string(fnd::Date(freeDay));
    EXPECT_EQ(list->title(), day);
    EXPECT_EQ(services->take("page"), (Texts{"page Liste_Scheduler 5 " + day}));
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerDate2026-06-20hour");

    // One date alone is no window: every session, under the title of that day.
    auto fromDay = openList(freeDay, std::nullopt);
    EXPECT_EQ(fromDay->fetchedResultsController()->fetchedObjects().size(), 125u);
    EXPECT_EQ(fromDay->title(), day);
    EXPECT_EQ(fromDay->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerDate2026-06-20hour");
    // Without a start, the screen's own title.
    auto all = openList(std::nullopt, std::nullopt);
    EXPECT_EQ(all->fetchedResultsController()->fetchedObjects().size(), 125u);
    EXPECT_NE(all->title(), day);
    EXPECT_EQ(all->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerDatehour");
}

// The coming hour (10:05 to 11:05) lists every session that overlaps it, and names its cache after the
// window to the minute; the "schedulerNow" operation opens it from the clock, cut to the minute.
TEST_F(ConferenceListTest, TheComingHourListsTheSessionsOverlappingIt) {
    const double start = freeDay + 10 * 3600 + 5 * 60, end = start + 3600;
    addSession("Ends inside", start - 1800, start + 600);
    addSession("Ends at the start", start - 2700, start);
    addSession("Runs across", start - 3600, end + 3600);
    addSession("Starts at the start, ends after", start, end + 600);
    addSession("Starts at the start, ends inside", start, start + 1200);
    addSession("Starts at the end", end, end + 1800);
    addSession("Starts after", end + 60, end + 1800);
    setNow(start + 42);
    root = std::make_shared<HVViewController>();
    nav = HVNavigationControllerIPhone::make(root);
    show(nav);
    ASSERT_TRUE(root->performOperation("goToSchedulerNowFromViewController:", root.get()));
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVConferencesViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isTimeInterval());
    EXPECT_EQ(list->startDate(), fnd::Date(start));
    EXPECT_EQ(list->endDate(), fnd::Date(end));
    EXPECT_EQ(namesOf(*list), (Texts{"Runs across", "Ends inside", "Starts at the start, ends after",
                                     "Starts at the start, ends inside", "Starts at the end"}));
    const auto& day = event->dateFormatterDay();
    const auto& time = event->dateFormatterTime();
    EXPECT_EQ(list->fetchedResultsControllerCacheName(),
              fmt::format("cacheHVConferencesViewControllerTimeSpanFrom({} {})TimeSpanTo({} {})Date2026-06-20hour",
                          day.string(fnd::Date(start)), time.string(fnd::Date(start)), day.string(fnd::Date(end)),
                          time.string(fnd::Date(end))));
    EXPECT_EQ(time.string(fnd::Date(start)), "10:05");

    // The my-visit toggle and a category lead the key.
    auto category = topConferenceCategory(2);
    auto ofCategory = std::make_shared<HVConferencesViewController>();
    ofCategory->setCategory(category);
    open(ofCategory);
    ofCategory->toggleFiltering(ofCategory->filteringMyVisitOption());
    EXPECT_EQ(ofCategory->fetchedResultsControllerCacheName(),
              "cacheHVConferencesViewControllerVC" + category->id().stringValue() + "Datehour");
}

// By hour on a 24-hour clock: the section "09h" reads "09h" and "09" in the index.
TEST_F(ConferenceListTest, HourSectionsOnATwentyFourHourClock) {
    addSession("Half past nine", freeDay + 9.5 * 3600, freeDay + 10 * 3600);
    addSession("Two o'clock", freeDay + 14 * 3600, freeDay + 15 * 3600);
    auto list = openDay(freeDay);
    EXPECT_EQ(headers(*list), (Texts{"09h", "14h"}));
    EXPECT_EQ(list->sectionIndexTitlesForTableView(*list->tableView()),
              (Texts{ui::TableViewIndexSearch, "09", "14"}));
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), "14", 2), 1);
}

// The hour keys are made when the sessions are read, in the user's locale.
class TwelveHourListTest : public ConferenceListTest {
protected:
    TwelveHourListTest() : ConferenceListTest("en_US") {}
};

// By hour on a twelve-hour clock: the keys "AM - 009:00", "PM - 012:00" and "PM - 101:00" read "09 AM",
// "12 PM" and "01 PM" in the headers and the index; the search glass scrolls to the top.
TEST_F(TwelveHourListTest, HourSectionsOnATwelveHourClock) {
    addSession("Half past nine", freeDay + 9.5 * 3600, freeDay + 10 * 3600);
    addSession("Quarter past noon", freeDay + 12.25 * 3600, freeDay + 13 * 3600);
    addSession("One o'clock", freeDay + 13 * 3600, freeDay + 14 * 3600);
    addSession("Late", freeDay + 22 * 3600, freeDay + 23 * 3600);
    auto list = openDay(freeDay);
    Texts keys;
    for (const auto& section : list->fetchedResultsController()->sections())
        keys.push_back(section.name);
    EXPECT_EQ(keys, (Texts{"AM - 009:00", "PM - 012:00", "PM - 101:00", "PM - 110:00"}));
    EXPECT_EQ(headers(*list), (Texts{"09 AM", "12 PM", "01 PM", "10 PM"}));
    auto& table = *list->tableView();
    EXPECT_EQ(list->sectionIndexTitlesForTableView(table),
              (Texts{ui::TableViewIndexSearch, "09 AM", "12 PM", "01 PM", "10 PM"}));
    table.setContentOffset({0, 300}, false);
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, ui::TableViewIndexSearch, 0), -1);
    EXPECT_EQ(table.contentOffset().y, -table.contentInset().top);
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "01 PM", 3), 2);
    EXPECT_EQ(event->dateFormatterTime().string(fnd::Date(freeDay + 13 * 3600)), "1:00 PM");
}

// By room: the demo's sessions without a room form the last section; the index shows a bullet per room.
TEST_F(ConferenceListTest, ByRoomTheSessionsWithoutARoomComeLast) {
    auto list = openDay(demoFirstDay);
    ASSERT_EQ(list->sortingModes().size(), 2u);
    list->sort(1);
    EXPECT_EQ(list->sectionNameKeyPath(), "sectionLocation");
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerDate2026-06-09place");
    const auto& sections = list->fetchedResultsController()->sections();
    ASSERT_GE(sections.size(), 2u);
    std::size_t roomless = 0;
    for (const auto& session : fetchAll<HVConference>("HVConference"))
        if (session->startDate() && session->startDate()->seconds > demoFirstDay &&
            session->startDate()->seconds <= demoFirstDay + 86400 && session->idValue() % 17 == 0)
            ++roomless;
    ASSERT_GT(roomless, 0u);
    EXPECT_EQ(sections.back().name, "\x7f");
    EXPECT_EQ(sections.back().objects.size(), roomless);
    for (std::size_t s = 0; s + 1 < sections.size(); ++s)
        EXPECT_NE(sections[s].name, "\x7f");
    auto index = list->sectionIndexTitlesForTableView(*list->tableView());
    EXPECT_EQ(index.size(), sections.size() + 1);
    EXPECT_EQ(index.back(), HVItemsTableViewController::IndexBullet);
}

// The list opens on the first session still to come; nothing moves once every session has started.
TEST_F(ConferenceListTest, TheFirstUpcomingSessionIsScrolledToTheTop) {
    setNow(demoFirstDay + 14 * 3600 + 10 * 60);
    auto list = openDay(demoFirstDay);
    ui::IndexPath first{-1, -1};
    const auto& sections = list->fetchedResultsController()->sections();
    for (std::size_t s = 0; s < sections.size() && first.section < 0; ++s)
        for (std::size_t r = 0; r < sections[s].objects.size(); ++r)
            if (sections[s].objects[r]->attributeValue("startDate").asDate().seconds >= demoFirstDay + 14.5 * 3600 - 1) {
                first = {static_cast<int>(s), static_cast<int>(r)};
                break;
            }
    ASSERT_GE(first.section, 1);
    auto& table = *list->tableView();
    // Right under the floating header of its hour.
    const double header = list->heightForHeaderInSection(table, first.section).value_or(0);
    EXPECT_GT(header, 0);
    EXPECT_EQ(table.contentOffset().y + table.contentInset().top + header, table.rectForRowAtIndexPath(first).y());

    setNow(demoFirstDay + 3 * 86400);
    auto later = openDay(demoFirstDay);
    EXPECT_EQ(later->tableView()->contentOffset().y, -later->tableView()->contentInset().top);
}

// A row shows the name, the room, the time range and the time until the start in the event's zone, the icon
// as its accessory and the visit button; the button plans the session, and "myvisit" then lists it alone.
TEST_F(ConferenceListTest, ARowShowsTheSessionAndItsVisitButtonPlansIt) {
    setNow(demoFirstDay + 8 * 3600);
    auto list = openDay(demoFirstDay);
    auto session = std::dynamic_pointer_cast<HVConference>(list->fetchedResultsController()->fetchedObjects().front());
    ASSERT_TRUE(session);
    auto cell = std::dynamic_pointer_cast<HVConferenceCell>(cellWithTitle(*list->tableView(), session->name()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailTextLabel()->text(), session->location());
    EXPECT_EQ(cell->hourButton()->currentTitle(), "09:00 - 09:45");
    auto until = stringTimeIntervalSinceNowInCalendar(*session->startDate(), event->calendar(), true,
                                                      fnd::Date(demoFirstDay + 8 * 3600));
    ASSERT_TRUE(until);
    EXPECT_EQ(cell->offsetButton()->currentTitle(), *until);
    EXPECT_TRUE(cell->hourButton()->currentImage());
    driver.wait(1);
    EXPECT_EQ(cell->accessoryView(), cell->iconView());
    EXPECT_EQ(cell->visitImageName(), "empty");

    logIn(true);
    tapVisitButton(*cell);
    ASSERT_EQ(visit->conferences().size(), 1u);
    EXPECT_EQ(visit->conferences().front()->conference(), session);
    cell = std::dynamic_pointer_cast<HVConferenceCell>(cellWithTitle(*list->tableView(), session->name()));
    EXPECT_EQ(cell->visitImageName(), "full");
    list->toggleFiltering(list->filteringMyVisitOption());
    EXPECT_EQ(namesOf(*list), Texts{session->name()});
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerVDate2026-06-09hour");
    // The list offers the my-visit toggle only.
    EXPECT_FALSE(list->filteringHighlightedOption());
}

// A module sorting by name: sessions by start then name, without sections, and no key sessions lack.
TEST_F(ConferenceListTest, ByNameTheSessionsAreListedByStartWithoutSections) {
    module->setSort(fnd::Value("alpha"));
    auto list = openDay(demoFirstDay);
    EXPECT_EQ(list->sectionNameKeyPath(), "");
    ASSERT_EQ(list->sortDescriptors().size(), 2u);
    EXPECT_EQ(list->sortDescriptors()[0].keyPath(), "startDate");
    EXPECT_EQ(list->sortDescriptors()[1].keyPath(), "name");
    EXPECT_EQ(list->fetchedResultsController()->sections().size(), 1u);
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 40u);
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVConferencesViewControllerDate2026-06-09alpha");
}

// MARK: Cells

// The text sits from x 28 under the band; the accessory is 0.8 of the row's height: the to-do button only
// with a non-zero tag, else the icon when it has one, else none; a title alone is centred under the band.
TEST(ConferenceCellTest, TheTextSitsUnderTheBandBesideTheVisitButton) {
    HVConferenceCell cell;
    cell.setFrame({0, 0, 320, 82});
    cell.textLabel().setText("Robotics: a session");
    cell.detailTextLabel()->setText("Auditorium");
    cell.layoutSubviews();
    EXPECT_EQ(cell.accessoryView(), nullptr);
    const gfx::Rect title = cell.textLabel().frame(), detail = cell.detailTextLabel()->frame();
    EXPECT_EQ(title.x(), 28);
    EXPECT_EQ(detail.x(), 28);
    EXPECT_GE(title.y(), 20);
    EXPECT_EQ(detail.y(), title.maxY());
    EXPECT_EQ(title.width(), cell.contentView().bounds().width() - 28);
    EXPECT_EQ(cell.lineView()->frame(), gfx::Rect(0, 0, 320, 19));
    // The visit button centred in the text area.
    EXPECT_EQ(cell.visitButton()->frame().midY(), (20 + 82) / 2.0);

    cell.iconView()->setImage(gfx::Image::filled(10, 10, gfx::Color::white()));
    cell.layoutSubviews();
    EXPECT_EQ(cell.accessoryView(), cell.iconView());
    EXPECT_DOUBLE_EQ(cell.iconView()->bounds().width(), 0.8 * 82);
    cell.toDoButton()->setTag(1);
    cell.layoutSubviews();
    EXPECT_EQ(cell.accessoryView(), cell.toDoButton());
    cell.toDoButton()->setTag(0);
    cell.iconView()->setImage(nullptr);
    cell.layoutSubviews();
    EXPECT_EQ(cell.accessoryView(), nullptr);

    cell.detailTextLabel()->setText("");
    cell.layoutSubviews();
    EXPECT_TRUE(cell.detailTextLabel()->isHidden());
    const gfx::Rect alone = cell.textLabel().frame();
    EXPECT_EQ(alone.y(), 20 + std::floor((62 - alone.height()) / 2));

    cell.visitButton()->setHidden(true);
    cell.fillVisitButton();
    EXPECT_FALSE(cell.visitButton()->isHidden());
}

// A day cell's bubble stays hidden until a count is set; 0 shows "0".
TEST(ConferenceCellTest, TheDayBubbleShowsOnceACountIsSet) {
    HVConferenceDayCell cell;
    EXPECT_EQ(cell.reuseIdentifier(), "HVConferenceDayCellIdentifier");
    cell.layoutSubviews();
    EXPECT_TRUE(cell.countImageView()->countImageView()->isHidden());
    cell.setCount(0);
    cell.layoutSubviews();
    EXPECT_EQ(cell.countLabel().text(), "0");
    EXPECT_FALSE(cell.countImageView()->countImageView()->isHidden());
}

} // namespace
