/*
 * Drives the card of one session through the real screens and checks what comes out. The fixture
 * fixes locale, zone, documents directory and map-screen slot; the tests then fetch a session by
 * id, put its card into a navigation controller and read back its sections, toolbar, recorded
 * statistics, opened screens and calendar file. The data come from the fixture's context, which
 * the tests may alter in memory before the card is made. Calendar work runs on the event store's
 * own queue and answers on the main thread, so its checks must first let both catch up.
 */
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVMapModule.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Catalogue/CatalogueScreens.h"
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"
#include "Modules/Catalogue/HVConferenceViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Platform/Device/CalendarFile.h"

#include <filesystem>
#include <future>

namespace {

using Texts = std::vector<std::string>;

// Midnight in Paris of the demo's first day, 2026-06-09.
constexpr double firstDay = 1780956000;

// Locale, zone, documents directory, refused-access flag and map slot are shared by the whole
// process. SetUp sets them and TearDown puts them back, so that a test's choice does not reach the
// next one.
class ConferenceCardTest : public CardTest {
protected:
    // Locale and zone come before the base set-up, so that whatever it builds already sees them. A
    // fatal failure in here makes GoogleTest skip the test body but still run TearDown, which must
    // therefore cope with a half-done set-up.
    void SetUp() override {
        fnd::Locale::setCurrent(fnd::Locale("en_GB"));
        // The device sits in another zone than the event's.
        fnd::TimeZone::setCurrent(fnd::TimeZone::named("America/New_York"));
        CardTest::SetUp();
        // The exchange returns the old value, false the first time, so the search path is added
        // once per process and not again for each test.
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        registerCatalogueScreens(*registry);
        // The closure holds a bare pointer to this fixture. TearDown must empty the slot, or a map
        // opened later would write into a destroyed vector.
        HVScreenRegistry::shared()->install<HVMapScreenSlot>([this](const HVMapScreenContents& contents) {
            mapScreens.push_back(contents);
            return std::make_shared<MadeScreen>("map screen");
        });
        // Puts the calendar file under the test's own folder, where calendarPath() looks for it.
        fnd::setDocumentsDirectory(folder.string());
        fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
        // The demo's maps in the full form, which the sessions' places stand on.
        auto mapModule = std::dynamic_pointer_cast<HVMapModule>(event->moduleWithName("map"));
        ASSERT_TRUE(mapModule);
        std::optional<HVError> error;
        ASSERT_TRUE(mapModule->parseJSON(shipped("Modules.json")["modules"]["map"][0], &parser, 3, &error));
        ASSERT_TRUE(context->save());
    }

    // The order matters: the map slot goes first, then the screens, then the main loop runs what
    // they left pending while the base fixture's objects still exist. The base tear-down follows.
    void TearDown() override {
        HVScreenRegistry::shared()->install<HVMapScreenSlot>({});
        navigation.reset();
        fnd::RunLoop::main().runUntilIdle();
        fnd::setDocumentsDirectory("");
        fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
        CardTest::TearDown();
        fnd::Locale::setCurrent(std::nullopt);
        fnd::TimeZone::setCurrent(std::nullopt);
    }

    std::shared_ptr<HVConference> conference(int id) {
        return fetchItem<HVConference>("HVConference", fnd::Value(id));
    }

    // Gives the card its session before it is shown. The new controller replaces the one in
    // navigation, which also keeps the card alive: dropping the returned pointer alone does not
    // destroy it.
    std::shared_ptr<HVConferenceViewController> showConference(const std::shared_ptr<HVConference>& shown) {
        auto card = std::make_shared<HVConferenceViewController>();
        card->setConference(shown);
        navigation = HVNavigationControllerIPhone::make(card);
        show(navigation);
        driver.wait(0.5);
        return card;
    }

    static Texts describe(const HVCardViewController& card) {
        Texts out;
        for (std::size_t i = 1; i < card.sections().size(); ++i) {
            const auto& section = card.sections()[i];
            std::string line = std::to_string(section->type) + " " + section->title + ":";
            for (const auto& row : section->rows)
                line += " [" + std::to_string(row->type()) + " " + row->title() + "]";
            out.push_back(line);
        }
        return out;
    }

    // Index 0 is the day and 1 the time range. The cast is unchecked, so the band's subviews at
    // these places must be buttons; without a band the result is empty, and an index past the end
    // throws.
    static std::string bandTitle(HVConferenceViewController& card, std::size_t index) {
        auto band = card.headerAdditionsView();
        return band ? std::static_pointer_cast<ui::Button>(band->subviews().at(index))->currentTitle() : "";
    }

    // Chooses an entry of the calendar sheet, then lets the calendar answer and the main thread show it.
    void chooseCalendarEntry(HVConferenceViewController& card, const std::string& key) {
        card.addToCalendar();
        driver.wait(0.5);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(driver.tap(fnd::localizedString(key)));
        settleCalendar();
    }
    // The empty synchronous block returns once the work queued before it is done; the wait then
    // lets the main loop deliver the answer. In the other order the answer could arrive after the
    // wait.
    void settleCalendar() {
        device::EventStore::queue()->sync([] {});
        driver.wait(0.5);
    }
    std::string calendarPath() const { return (folder / "Calendar/calendar.ics").string(); }

    // Filled by the slot's closure, one entry per map screen made, so its size tells how many were
    // opened.
    std::vector<HVMapScreenContents> mapScreens;
};

} // namespace

// A demo session: header of name and room over the band of its day and time range in the event's zone (the
// device being in New York), the description, its two files, its category, the day as title; "FSCHE" once.
TEST_F(ConferenceCardTest, TheCardShowsTheSessionInTheEventsZone) {
    auto shown = conference(1);
    ASSERT_TRUE(shown);
    // Empties the recorder, so that the statistics checked below come from the card and not from
    // the set-up.
    services->take();
    auto card = std::make_shared<HVConferenceViewController>();
    card->setConference(shown);
    // Setting the same session again must not count a second view.
    card->setConference(shown);
    EXPECT_EQ(services->take("stat"), Texts{"stat FSCHE 1"});
    EXPECT_EQ(card->startDay(), fnd::Date(firstDay));
    EXPECT_EQ(card->endDay(), fnd::Date(firstDay + 86400));
    navigation = HVNavigationControllerIPhone::make(card);
    show(navigation);
    driver.wait(0.5);
    EXPECT_EQ(card->headerView()->title(), shown->name());
    EXPECT_EQ(card->headerView()->subtitle(), shown->location());
    EXPECT_EQ(bandTitle(*card, 0), "9 Jun 2026");
    // In the device's zone the same start would read 03:00, and the day would begin at 1780977600
    // instead of 1780956000, six hours later.
    EXPECT_EQ(bandTitle(*card, 1), "09:00 - 09:45");
    EXPECT_EQ(card->title(), "9 Jun 2026");
    EXPECT_EQ(card->tableView()->tableHeaderView(), card->tableHeaderView());
    EXPECT_EQ(card->tableHeaderView()->frame().height(), card->headerAdditionsView()->frame().maxY() + 17);
    EXPECT_EQ(services->take("page"), Texts{"page " + shown->name() + " 5 9 Jun 2026 Zoom_Scheduler"});

    auto sections = describe(*card);
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0], "2 " + fnd::localizedString("exhd_desc") + ": [0 A session of the demo programme.]");
    EXPECT_EQ(sections[1], "14 : [8 Slides] [8 Summary]");
    EXPECT_EQ(card->sections()[2]->rows[0]->url(), "https://demo.sarvik.example/files/talk1.pdf");
    auto category = shown->categories().at(0);
    // The demo's data decide which case applies. A search with rfind from position 0 can match
    // only at the start, so npos means that the next section is not of type 8.
    if (category->prioValue() != 0)
        EXPECT_EQ(sections[2], "8 " + fnd::localizedString("global_categories") + ": [0 " + category->name() + "]");
    else
        EXPECT_EQ(sections[2].rfind("8 ", 0), std::string::npos);
    EXPECT_TRUE(driver.find(shown->name()));

    // The share text and the map screen's statistic.
    EXPECT_EQ(card->messageToShare(), shown->name() + " 09/06/2026, 09:00 " + card->HVCardViewController::messageToShare());
    ASSERT_FALSE(card->maps().empty());
    card->locateOnMap(card->maps().front());
    driver.wait(1);
    // FSCHE is missing here because the earlier take already removed it.
    EXPECT_EQ(services->take("stat"), Texts{"stat LSCHE 1"});
    ASSERT_EQ(mapScreens.size(), 1u);
}

// Files split by the characters 29 and 30, an entry without its two parts skipped; categories of prio 0 give
// no row; a session without room has no subtitle; a category row lists the category's sessions of that day,
// or its sub-categories of that day.
TEST_F(ConferenceCardTest, FilesCategoriesAndARoomlessSession) {
    auto shown = conference(17);
    ASSERT_TRUE(shown);
    // Character 29 parts the files, 30 parts title from address. Of the three pieces, "No address"
    // has no 30 and gives no row. A hex escape swallows all hex digits after it, so a title placed
    // right after one must not begin with 0-9 or A-F in either case.
    shown->setFiles(fnd::Value(std::string("One\x1ehttp://h/1.pdf\x1dNo address\x1dTwo\x1ehttp://h/2.pdf")));
    auto tree = fetchItem<HVConferenceCategory>("HVConferenceCategory", fnd::Value(3000));
    auto plain = fetchItem<HVConferenceCategory>("HVConferenceCategory", fnd::Value(3003));
    auto nested = fetchItem<HVConferenceCategory>("HVConferenceCategory", fnd::Value(3004));
    ASSERT_TRUE(tree && plain && nested);
    // The demo's priorities count from 1: this one is kept off the card.
    tree->setPrioValue(0);
    // With a child, nested is expected to open a list of categories, where plain opens a list of
    // sessions.
    auto sub = HVConferenceCategory::insertInManagedObjectContext(*context);
    sub->setId(fnd::Value(9100));
    sub->setName(fnd::Value("Sub"));
    sub->setParentCategory(nested);
    // Drops the demo's own categories, so that the three added below, one of them with priority 0,
    // must give exactly two rows.
    shown->removeCategories(shown->categories());
    shown->addCategoriesObject(tree);
    shown->addCategoriesObject(plain);
    shown->addCategoriesObject(nested);
    auto card = showConference(shown);
    EXPECT_FALSE(card->headerView()->subtitle());
    auto sections = describe(*card);
    EXPECT_EQ(sections[1], "14 : [8 One] [8 Two]");
    // Index 3 follows the leading section, the description and the files.
    const auto& categories = card->sections()[3];
    ASSERT_EQ(categories->type, HVTableViewSectionTypeCategories);
    ASSERT_EQ(categories->rows.size(), 2u);
    // The rows are told apart by name, so the test does not depend on their order.
    for (const auto& row : categories->rows) {
        // The row's block makes its screen and returns it, so the screen can be examined without a
        // tap or a push.
        auto opened = row->block()();
        if (row->title() == plain->name()) {
            auto list = std::dynamic_pointer_cast<HVConferencesViewController>(opened);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->category(), plain);
            EXPECT_EQ(list->startDate(), fnd::Date(card->startDay()));
            EXPECT_EQ(list->endDate(), fnd::Date(card->endDay()));
        } else {
            auto list = std::dynamic_pointer_cast<HVConferenceCategoriesViewController>(opened);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->parentCategory(), nested);
            EXPECT_EQ(list->startDay(), card->startDay());
            EXPECT_EQ(list->endDay(), card->endDay());
        }
    }

    // Categories all of prio 0: no section.
    shown->removeCategories(shown->categories());
    shown->addCategoriesObject(tree);
    auto bare = showConference(shown);
    for (const auto& section : bare->sections())
        EXPECT_NE(section->type, HVTableViewSectionTypeCategories);
}

// The information buttons stand in the toolbar between flexible spaces and open their page over the card;
// a session without buttons shows no toolbar.
TEST_F(ConferenceCardTest, InformationButtonsInTheToolbar) {
    auto card = showConference(conference(3));
    const auto& items = card->toolbarItems();
    ASSERT_EQ(items.size(), 5u);
    Texts titles;
    for (const auto& item : items)
        titles.push_back(item->title());
    EXPECT_EQ(titles, (Texts{"", "Watch live", "", "Ask a question", ""}));
    // The tag counts the buttons from 0 and ignores the spaces: the second button stands at
    // position 3 but carries 1.
    EXPECT_EQ(items[3]->tag(), 1);
    EXPECT_FALSE(navigation->isToolbarHidden());
    ASSERT_TRUE(driver.tap("Ask a question"));
    driver.wait(1);
    // The page is presented over the card in a navigation controller of its own, so it is not
    // found on the card's stack.
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto web = std::dynamic_pointer_cast<HVWebViewController>(modal->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://ask.demo.sarvik.example/3");
    EXPECT_EQ(web->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    navigation->dismissViewController(false);
    driver.wait(0.5);

    auto plain = conference(4);
    plain->setButtonsString(fnd::Value(""));
    auto bare = showConference(plain);
    EXPECT_TRUE(bare->toolbarItems().empty());
    EXPECT_TRUE(navigation->isToolbarHidden());
}

// Adding to the calendar: with the reminder 600 s before the start or without; each save a new entry of the
// calendar file with the session's absolute times; the result told on the main thread.
TEST_F(ConferenceCardTest, AddingToTheCalendarWithOrWithoutAnAlarm) {
    auto shown = conference(2);
    auto card = showConference(shown);
    Texts entries;
    for (const auto& option : card->options.customOptions()->options())
        entries.push_back(option->title());
    EXPECT_NE(std::find(entries.begin(), entries.end(), fnd::localizedString("menu_action_calendar")), entries.end());

    chooseCalendarEntry(*card, "schl_calendar_alarm");
    EXPECT_TRUE(driver.find(fnd::localizedString("schl_calendar_alarm_success")));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);
    chooseCalendarEntry(*card, "schl_calendar_no_alarm");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);

    // Entries come back in the order saved: the one with the alarm first, the one without second.
    auto events = readCalendarFile(calendarPath());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    for (const auto& stored : *events) {
        EXPECT_EQ(stored.summary, shown->name());
        EXPECT_EQ(stored.location, shown->location());
        EXPECT_EQ(stored.description, shown->desc());
        EXPECT_EQ(stored.start, shown->startDate()->seconds);
        EXPECT_EQ(stored.end, shown->endDate()->seconds);
    }
    // Offsets count from the start, negative meaning before it: a session at 09:00 reminds at
    // 08:50.
    EXPECT_EQ((*events)[0].alarms, std::vector<int>{-600});
    EXPECT_TRUE((*events)[1].alarms.empty());
    // Saving the same session twice must add an entry and not replace the first, so the
    // identifiers have to differ.
    EXPECT_NE((*events)[0].uid, (*events)[1].uid);

    // Cancel does nothing.
    card->addToCalendar();
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_cancel")));
    settleCalendar();
    EXPECT_EQ(readCalendarFile(calendarPath())->size(), 2u);
}

// Refused access saves nothing and says nothing; a calendar that cannot be written says so; a card gone
// before the answer saves nothing; a session without room gives an event without place.
TEST_F(ConferenceCardTest, RefusedAccessFailuresAndACardGoneBeforeTheAnswer) {
    fnd::UserDefaults::standard().setBool(true, device::EventStore::AccessRefusedKey);
    auto card = showConference(conference(17));
    chooseCalendarEntry(*card, "schl_calendar_alarm");
    EXPECT_FALSE(std::filesystem::exists(calendarPath()));
    EXPECT_FALSE(driver.find(fnd::localizedString("schl_calendar_alarm_success")));
    EXPECT_FALSE(driver.find(fnd::localizedString("schl_calendar_alarm_failed")));

    fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
    // The refused attempt left no file behind, so the folder is made here to hold the unreadable
    // one.
    std::filesystem::create_directories(folder / "Calendar");
    ASSERT_TRUE(fnd::writeFileAtomically(calendarPath(), "damaged"));
    chooseCalendarEntry(*card, "schl_calendar_no_alarm");
    EXPECT_TRUE(driver.find(fnd::localizedString("schl_calendar_alarm_failed")));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);
    // A calendar that cannot be read must be left as it was, not overwritten by the new entry.
    EXPECT_EQ(fnd::readFile(calendarPath()), "damaged");
    // Clears the way for the last check, which takes the absence of the file as proof that nothing
    // was saved.
    std::filesystem::remove(calendarPath());

    // Builds the entry without storing it; false asks for no reminder.
    auto copy = card->calendarEvent(false);
    EXPECT_FALSE(copy.location);
    EXPECT_FALSE(copy.alarmOffset);

    // The calendar's queue held up until the card is gone.
    std::promise<void> release;
    // Shared, because the queued closure holds the future by copy and a plain std::future cannot
    // be copied.
    auto held = release.get_future().share();
    // Blocks the queue, so that the work asked for by calendarChosen waits behind it until the
    // card is gone.
    device::EventStore::queue()->async([held] { held.wait(); });
    card->calendarChosen(true);
    // The controller, the local pointer and the window each may hold the card. All are let go, and
    // the main loop is run, before the queue moves on.
    navigation.reset();
    card.reset();
    show(std::make_shared<HVViewController>());
    fnd::RunLoop::main().runUntilIdle();
    // Must come before settleCalendar(): its synchronous block would otherwise wait for ever
    // behind the held one.
    release.set_value();
    settleCalendar();
    EXPECT_FALSE(std::filesystem::exists(calendarPath()));
}

// The dispatch and the lists open the card, and the card makers make it for linked rows and search.
TEST_F(ConferenceCardTest, TheDispatchAndTheMakersOpenTheCard) {
    auto root = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(root);
    show(navigation);
    EXPECT_TRUE(root->performOperationWithId("goToSchedulerId:fromViewController:", 5, root.get()));
    driver.wait(1);
    auto card = std::dynamic_pointer_cast<HVConferenceViewController>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->conference()->idValue(), 5);
    // An id without a session gives no card rather than an empty one.
    EXPECT_FALSE(HVConferenceViewController::conferenceViewControllerWithConferenceId(99999));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVConferenceViewController>(cardViewControllerWithItem(conference(2))));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVConferenceViewController>(registry->itemScreen(conference(2))));
    navigation->popToRootViewController(false);
    driver.wait(0.5);

    auto list = std::make_shared<HVConferencesViewController>();
    list->setStartDate(fnd::Date(firstDay));
    list->setEndDate(fnd::Date(firstDay + 86400));
    navigation->pushViewController(list, false);
    driver.wait(0.5);
    // Remembered before the tap, to compare with the opened card; this relies on the first visible
    // cell showing the first fetched session.
    auto first = list->fetchedResultsController()->fetchedObjects().front();
    auto cell = list->tableView()->visibleCells().at(0);
    driver.tap(driver.screenCenter(cell->textLabel()));
    driver.wait(1);
    card = std::dynamic_pointer_cast<HVConferenceViewController>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->conference(), first);
}
