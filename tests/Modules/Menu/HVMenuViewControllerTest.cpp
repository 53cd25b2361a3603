/*
 * Drives the event's menu, as a grid or as a table, inside a navigation controller on a simulated
 * phone, and checks what it shows, opens, stores and sends. A test first sets up the model, the
 * services and the registry, because the menu acts on them as soon as it appears; showMenu then
 * puts it on screen. Taps, posted notifications and virtual time drive it from there. Many effects
 * end up in the services' log, from which take removes the entries of one kind, so that a later
 * check of that kind sees only what is new.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVNotification.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVSegmentedControl.h"
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"
#include "Modules/Menu/HVMenuTableViewControllerIPhone.h"
#include "Modules/Menu/HVScreenSaverWindow.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tests/Platform/UI/ScreenAtRest.h"
#include "tools/eventserver/EventServer.h"

#include <set>

namespace {

class MenuTest : public ScreenTest {
protected:
    // The device is a parameter so that the layout tests can run on other phones.
    explicit MenuTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    // Records every call of the operation into the services' log.
    void record(const std::string& operation) {
        // Handlers have different signatures, so the kind of the operation decides which one is
        // added. For a text operation the text goes into the log after the name, as in "open
        // goToEntityModuleWithId: lns-news".
        if (HVScreenRegistry::kindOfOperation(operation) == HVScreenRegistry::Kind::Text)
            registry->add(operation,
                          [this, operation](HVViewController&, const std::string& text, HVViewController*) {
                              services->log.push_back("open " + operation + " " + text);
                          });
        else
            registry->add(operation, [this, operation](HVViewController&) {
                services->log.push_back("open " + operation);
            });
    }

    // Operations that the menu may open on appearing have to be recorded before this call, as
    // showing it already runs the start-up module and handles a pending link or push.
    std::shared_ptr<HVMenuViewController> showMenu(const std::string& type = "grid") {
        auto menu = HVMenuViewController::viewControllerWithType(type);
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
        return menu;
    }

    // Replaced by each showMenu and null before the first one.
    std::shared_ptr<HVNavigationControllerIPhone> nav;
};

// Taps the entry button of that title (its title line hangs below the button).
bool tapEntry(ui::Driver& driver, const std::string& title) {
    // The title may also match a label, which is passed over. The first button found is tapped at
    // its centre; false means that there was none.
    for (const auto& view : driver.findAll(title))
        if (auto button = std::dynamic_pointer_cast<HVButton>(view)) {
            driver.tap(driver.screenCenter(*button));
            return true;
        }
    return false;
}

} // namespace

TEST_F(MenuTest, TheTypeChoosesTheLayout) {
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMenuTableViewControllerIPhone>(
        HVMenuViewController::viewControllerWithType("modern")));
    // An empty type falls back to the grid.
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(
        HVMenuViewController::viewControllerWithType("")));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(
        HVMenuViewController::viewControllerWithType("grid")));
}

TEST_F(MenuTest, EntriesAreSortedByIndexAndShownWithTheTopBar) {
    auto entries = menuModule()->menuButtons();
    // Reverse the order the server gave.
    for (const auto& entry : entries)
        entry->setIndexValue(100 - entry->indexValue());
    // 100 - index turns the order round: indexes 3 and 5 become 97 and 95, so an entry that stood
    // last must now come first.
    auto first = *std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a->indexValue() < b->indexValue();
    });
    auto menu = showMenu();
    ASSERT_EQ(menu->buttons().size(), 19u);
    EXPECT_EQ(menu->buttons().front(), first);
    // Neighbours may share an index; only a step down fails.
    for (std::size_t i = 1; i < menu->buttons().size(); ++i)
        EXPECT_LE(menu->buttons()[i - 1]->indexValue(), menu->buttons()[i]->indexValue());
    EXPECT_EQ(menu->screenRole(), HVScreenRole::Menu);
    EXPECT_EQ(menu->analytics.xitiPage, "Accueil");
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil 1"});

    // The grid shows the entries in that order.
    auto grid = std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(menu)->gridView();
    auto cells = grid->gridSubviews();
    ASSERT_EQ(cells.size(), 19u);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (menu->buttons()[i]->module() != "events-launcher") { // shows its single launcher's name
            EXPECT_EQ(cells[i]->text(), menu->buttons()[i]->title());
        }

    // The top bar: one 48 x 28 button per top entry, 5 points apart, 10 from the edges.
    auto bar = std::dynamic_pointer_cast<HVMenuTopButtonsView>(menu->navigationItem().titleView());
    ASSERT_TRUE(bar);
    std::size_t n = menu->topButtons().size();
    ASSERT_EQ(bar->subviews().size(), n);
    // Two margins of 10, n buttons and n - 1 gaps: three entries would give 20 + 144 + 10 = 174.
    EXPECT_EQ(bar->frame().size, (gfx::Size{20 + 48.0 * n + 5.0 * (n - 1), 42}));
    // The second button starts after the margin, one button and one gap: 10 + 48 + 5 = 63.
    EXPECT_EQ(bar->subviews()[1]->frame(), (gfx::Rect{63, 8, 48, 28}));
    EXPECT_EQ(menu->navigationItem().title(), fnd::localizedString("global_home"));
}

TEST_F(MenuTest, TheTopBarSkipsTheCodeReaderWithoutCameraAndIsGoneWithoutEntries) {
    services->camera = false;
    auto menu = showMenu();
    // Adds one for each entry that is not the reader, the bool counting as 0 or 1.
    std::size_t withoutReader = 0;
    for (const auto& entry : menu->topButtons())
        withoutReader += entry->module() != "qrcode";
    auto bar = menu->navigationItem().titleView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->subviews().size(), withoutReader);

    for (const auto& entry : menuModule()->topButtons())
        entry->setTop(fnd::Value(false));
    // With no top entry left the title view is removed altogether, not left as an empty bar.
    menu->updateButtons();
    EXPECT_FALSE(menu->navigationItem().titleView());
}

TEST_F(MenuTest, TheStartUpModuleOpensOnTheFirstAppearanceOnly) {
    record("goToMap");
    record("goToEntityModuleWithId:");
    // Set before the menu is shown, as the start-up module is read during the first appearance.
    // The id is empty, so the module name decides.
    event->setStartupModule(fnd::Value("map"));
    event->setStartupModuleId(fnd::Value(""));
    auto menu = showMenu();
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToMap"});
    EXPECT_FALSE(menu->isFirstAppearance());
    // Covering the menu with an empty screen and coming back makes it appear a second time.
    nav->pushViewController(std::make_shared<HVViewController>(), false);
    driver.settle();
    nav->popViewController(false);
    driver.settle();
    EXPECT_TRUE(services->take("open").empty());

    // "menu" wins over a module id; a module id wins over a module name.
    struct Case {
        const char* module;
        const char* moduleId;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"menu", "lns-news", {}},
        {"map", "lns-news", {"open goToEntityModuleWithId: lns-news"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        event->setStartupModule(fnd::Value(c.module));
        event->setStartupModuleId(fnd::Value(c.moduleId));
        // Called directly with true, since the menu on screen has already used up its first
        // appearance.
        menu->launchStartupModuleWithFirstAppearance(true);
        EXPECT_EQ(services->take("open"), c.opened) << c.module;
    }
}

TEST_F(MenuTest, APendingLinkGoesBeforeAPendingPush) {
    record("goToNotifcenter");
    int handled = 0;
    services->urlHandler = [&] { ++handled; };
    auto scratch = store::Context::create(coordinator);
    auto push = HVNotification::insertInManagedObjectContext(*scratch);
    push->setId(fnd::Value("p1"));
    // The running event has the id 42, so this push is meant for it and would open the centre if
    // no link were waiting.
    push->setEventIdValue(42);
    services->pending = push;
    showMenu();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(services->take("open").empty());
    EXPECT_FALSE(services->pending); // the push is dropped
}

TEST_F(MenuTest, APushIsStoredWithTheEventNameAndOpensTheCentre) {
    record("goToNotifcenter");
    auto menu = showMenu();
    // Made outside the event's context, so handling the push has to copy it there; one that is
    // already in that context is tried further down.
    auto scratch = store::Context::create(coordinator);
    auto push = HVNotification::insertInManagedObjectContext(*scratch);
    push->setId(fnd::Value("p7"));
    // A push with this general title is stored under the event's name instead, while a title of
    // its own is kept, as "Lunch" shows below.
    push->setTitle(fnd::Value(fnd::localizedString("global_notification")));
    push->setEventIdValue(42);
    push->setUnreadValue(true);
    push->setMessage(fnd::Value("Doors open at nine"));
    push->setModule(fnd::Value("exhibitor"));
    std::size_t before = event->notifications().size();
    postPushNotification(*push);
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToNotifcenter"});
    ASSERT_EQ(event->notifications().size(), before + 1);
    bool found = false;
    for (const auto& n : event->notifications())
        if (n->id() == "p7") {
            found = true;
            EXPECT_EQ(n->title(), event->name());
            // Every attribute of the push is copied.
            EXPECT_EQ(n->message(), "Doors open at nine");
            EXPECT_EQ(n->module(), "exhibitor");
            EXPECT_TRUE(n->unreadValue());
            EXPECT_EQ(n->eventIdValue(), 42);
        }
    EXPECT_TRUE(found);
    // The same push again is not stored twice; one of another event is not stored at all.
    postPushNotification(*push);
    push->setId(fnd::Value("p8"));
    push->setEventIdValue(43);
    postPushNotification(*push);
    EXPECT_EQ(event->notifications().size(), before + 1);
    // Both posts still open the centre, although neither was stored.
    EXPECT_EQ(services->take("open").size(), 2u);

    // A push already in the main context only opens the centre; one posted with a few values keeps its own
    // title.
    menu->handlePush(event->notifications().front());
    fnd::NotificationCenter::defaultCenter().post(
        HVPushNotification, nullptr,
        fnd::Value::dictionary(
            {{"push", fnd::Value::dictionary({{"id", "p9"}, {"title", "Lunch"}, {"eventId", 42}})}}));
    EXPECT_EQ(event->notifications().size(), before + 2);
    EXPECT_EQ(services->take("open").size(), 2u);
    auto all = event->notifications();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const auto& n) { return n->id() == "p9" && n->title() == "Lunch"; }));
}

TEST_F(MenuTest, NotificationsArePolledAtMostEvery120Seconds) {
    // The organiser-server stand-in answers the poll with one notification.
    eventserver::Options options;
    auto server = std::make_unique<eventserver::EventServer>(options);
    ASSERT_TRUE(server->start());
    // Points the requests at the local server. The version 1.1 here has to match the v1.1 in the
    // path prefix below, or the prepared answer would not be used.
    auto config = std::make_shared<HVAppConfig>(fnd::Value::dictionary(
        {{"Sarvik",
          fnd::Value::dictionary(
              {{"apiVersion", "1.1"},
               {"server", fnd::Value::dictionary({{"3", server->baseURL()}, {"4", server->baseURL()}})}})}}));
    HVAppConfig::setCurrent(config);
    eventserver::Fault answer;
    answer.kind = eventserver::Fault::Kind::Envelope;
    answer.pathPrefix = "/v1.1/notification/push";
    answer.body = R"([{"id":"n1","title":"Doors open","module":"map"}])";
    server->addFault(answer);
    // The time of the last poll is kept per event in the user defaults, so one left there for
    // event 42 would hold back the first poll.
    fnd::UserDefaults::standard().removeObjectForKey("HVMenuViewControllerNotificationsLastUpdateKey.42");
    // A poll of another event just now does not hold this one back.
    fnd::UserDefaults::standard().setDate(fnd::Date::fromSeconds(fnd::Clock::current()->wallTime()),
                                          "HVMenuViewControllerNotificationsLastUpdateKey.43");

    auto menu = showMenu();
    // Counts on the server's side, so a poll is seen even before its answer has been imported.
    auto polls = [&] { return server->requests("notification/push").size(); };
    // The transfers get real time, the menu's own timers virtual time: 4 s at most.
    auto waitFor = [&](const std::function<bool()>& done) { return untilDone(driver, done, 0.02, 4); };
    ASSERT_TRUE(waitFor([&] { return polls() >= 1; }));
    // A request that has arrived does not mean that its answer is stored, so the import is awaited
    // separately.
    bool imported = waitFor([&] {
        for (const auto& n : event->notifications())
            if (n->id() == "n1")
                return true;
        return false;
    });
    EXPECT_TRUE(imported);

    // Makes the menu appear again, a moment at which it may poll. When the ASSERT inside fails it
    // leaves only this lambda, not the test.
    auto appearAgain = [&] {
        nav->pushViewController(std::make_shared<HVViewController>(), false);
        driver.settle();
        nav->popViewController(false);
        driver.settle();
        ASSERT_TRUE(settled()); // then whatever the appearance sent has been answered
    };
    // 60 s after the first poll is too early; the next 61 s make 121 and pass the limit of 120.
    driver.wait(60);
    appearAgain();
    EXPECT_EQ(polls(), 1u);
    driver.wait(61);
    appearAgain();
    // Waits until the second poll has arrived, then checks that there was exactly one more.
    ASSERT_TRUE(waitFor([&] { return polls() >= 2; }));
    EXPECT_EQ(polls(), 2u);

    menu.reset();
    // The configuration that names the local server is removed before that server stops.
    HVAppConfig::setCurrent(nullptr);
    server->stop();
}

TEST_F(MenuTest, EachSaveOfTheEventRebuildsTheEntries) {
    auto menu = std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(showMenu());
    auto grid = menu->gridView();
    // Kept to compare objects: a rebuild makes new cells, so a different first cell proves that
    // one took place.
    auto first = grid->gridSubviews().front();
    // Only the model changes here; the grid shows the new title once the save is announced.
    menuModule()->menuButtons().front()->setTitle(fnd::Value("Exhibitors 2027"));
    // A save of another event manager changes nothing.
    int other = 0;
    fnd::NotificationCenter::defaultCenter().post(HVEventManagerNotificationDidSave, &other);
    EXPECT_EQ(grid->gridSubviews().front(), first);
    fnd::NotificationCenter::defaultCenter().post(HVEventManagerNotificationDidSave,
                                                  services->eventManagerObject());
    ASSERT_EQ(grid->gridSubviews().size(), 19u);
    EXPECT_NE(grid->gridSubviews().front(), first);
    EXPECT_EQ(grid->gridSubviews().front()->text(), "Exhibitors 2027");
}

TEST_F(MenuTest, AKioskHidesPersonalEntriesInTheGridButNotInTheTable) {
    // Set before the menu is shown, so that the grid is built with the kiosk flag already on.
    event->setBorneValue(true);
    auto grid = std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(showMenu());
    std::set<std::string> shown;
    for (const auto& cell : grid->gridView()->gridSubviews())
        shown.insert(cell->text());
    EXPECT_EQ(shown.count("My visit"), 0u);
    EXPECT_EQ(shown.count("Networking"), 0u);
    EXPECT_EQ(shown.count("My agenda"), 0u);
    EXPECT_EQ(shown.count("Map"), 1u);
    auto table = std::dynamic_pointer_cast<HVMenuTableViewControllerIPhone>(showMenu("modern"));
    // All 19 entries stay, as the table does not leave the personal ones out.
    EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 19);
}

TEST_F(MenuTest, ATapOnAnEntryOpensItsModule) {
    record("goToMap");
    record("goToEntityModuleWithId:");
    record("goToLauncherModule:");
    showMenu();
    services->log.clear();
    ASSERT_TRUE(tapEntry(driver, "Map"));
    driver.settle();
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToMap"});
    ASSERT_TRUE(tapEntry(driver, "News"));
    driver.settle();
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToEntityModuleWithId: lns-news"});
    // The launcher entry of several launchers opens their list.
    auto entries = menuModule()->menuButtons();
    auto launcher = std::find_if(entries.begin(), entries.end(),
                                 [](const auto& e) { return e->module() == "events-launcher"; });
    ASSERT_NE(launcher, entries.end());
    auto menu = std::dynamic_pointer_cast<HVMenuViewController>(nav->viewControllers().front());
    menu->goToMenuButton(*launcher);
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToLauncherModule: events-launcher"});
    // A direct start would be logged as "launch"; with several launchers the choice is left to the
    // list.
    EXPECT_TRUE(services->take("launch").empty());
}

TEST_F(MenuTest, InfoOpensItsOnlyPageOrTabsAndCountsEachPageShown) {
    // Each page carries its own statistic: when it is shown, the code is logged as "stat" and the
    // name with the 7 as "page".
    auto page = [](const char* title, const char* code, const char* name) {
        auto screen = std::make_shared<HVViewController>();
        screen->setTitle(title);
        screen->tabBarItem().title = title;
        screen->analytics.pageStatistic = HVPageStatistic{code, name, 7, {}};
        return screen;
    };
    // The handler below captures this by reference, so raising it later changes what the next
    // opening gets.
    int pages = 1;
    registry->addPages("info", [&](HVViewController&) {
        std::vector<std::shared_ptr<HVViewController>> result{page("Description", "TINFOD", "Description")};
        if (pages > 1)
            result.push_back(page("Partners", "TINFOP", "Partenaires"));
        return result;
    });
    auto menu = showMenu();
    services->log.clear();
    menu->goToModuleWithName("info");
    driver.wait(1);
    EXPECT_EQ(nav->topViewController()->title(), "Description");
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TINFOD"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Description 7"});

    nav->popViewController(false);
    driver.settle();
    pages = 2;
    services->log.clear();
    menu->goToModuleWithName("info");
    driver.wait(1);
    // With one page, that page itself was on top; two pages are wrapped in a tabs controller.
    auto tabs = std::dynamic_pointer_cast<HVTabsController>(nav->topViewController());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->viewControllers().size(), 2u);
    // Only the tab in front is counted; the other page waits until it is shown.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TINFOD"});
    // The page is titled "Partners", but its tab is found by the capitals it shows.
    ASSERT_TRUE(driver.tap("PARTNERS"));
    driver.wait(0.5);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TINFOP"});
    // The stat entries were taken one by one while the page entries stayed in the log, so both
    // pages appear here in the order they were shown.
    EXPECT_EQ(services->take("page"), (std::vector<std::string>{"page Description 7", "page Partenaires 7"}));
}

TEST_F(MenuTest, TheScreenSaverCoversTheIdleScreenAndATapOnItsAdReturnsToTheMenu) {
    // Made by hand in the event's context and tied to the event before the menu is shown, which
    // then picks it up as its screen saver.
    auto saver = HVScreenSaverModule::insertInManagedObjectContext(*context);
    saver->setName(fnd::Value("screensaver"));
    saver->setTimeValue(30);
    saver->setText(fnd::Value("Welcome to the fair"));
    saver->setEvent(event);
    // The last value of the ad, "menu", is its type and decides what a tap on it does.
    services->ads = HVAdSet{"top", {{"ad9", "Fair sponsor", "", "menu"}}};
    auto menu = showMenu();
    ASSERT_EQ(menu->screenSaverModule(), saver);
    // The menu is covered by another screen here, as the saver has to come up whichever screen is
    // on top.
    auto card = std::make_shared<HVViewController>();
    nav->pushViewController(card, false);
    driver.settle();

    // Touches keep it away; thirty idle seconds bring it.
    driver.wait(20);
    // 40 s pass in all, but only 20 of them after this touch; 11 more make 31 and pass the limit
    // of 30.
    driver.tap(gfx::Point{160, 300});
    driver.wait(20);
    EXPECT_FALSE(menu->screenSaverWindow());
    driver.wait(11);
    auto window = menu->screenSaverWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), ui::Screen::main().bounds());
    EXPECT_TRUE(window->adView()->isRunning());
    ASSERT_TRUE(window->bouncingView());
    EXPECT_EQ(window->bouncingView()->subviews().front()->text(), "Welcome to the fair");
    // The box drifts and stays on the screen.
    gfx::Rect start = window->bouncingView()->frame();
    // Ten seconds in steps of a tenth, with the bounds checked at each step: a box that left the
    // screen and came back would pass a single check at the end.
    for (int i = 0; i < 100; ++i) {
        driver.wait(0.1);
        gfx::Rect f = window->bouncingView()->frame();
        ASSERT_GE(f.minX(), 0);
        ASSERT_GE(f.minY(), 0);
        ASSERT_LE(f.maxX(), window->bounds().width());
        ASSERT_LE(f.maxY(), window->bounds().height());
    }
    EXPECT_NE(window->bouncingView()->frame(), start);

    // A tap on its "menu" ad hides it, goes back to the menu and is counted.
    services->log.clear();
    EXPECT_TRUE(driver.tap("Screen saver"));
    driver.wait(1);
    EXPECT_FALSE(menu->screenSaverWindow());
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->adView()->isRunning());
    EXPECT_EQ(nav->topViewController(), menu);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat ADVERTC ad9__screensaver"});

    // The timer runs again; without ads a touch only ends the screen saver, and an ad of another type
    // opens and counts nothing.
    services->ads.reset();
    // One second more than the 30 of idle time, which starts afresh when the saver ends.
    driver.wait(31);
    ASSERT_TRUE(menu->screenSaverWindow());
    EXPECT_TRUE(driver.tap("Screen saver"));
    driver.wait(1);
    EXPECT_FALSE(menu->screenSaverWindow());
    driver.wait(31);
    window = menu->screenSaverWindow();
    ASSERT_TRUE(window);
    // Handed to the menu directly, because the services have no ads left to tap.
    menu->adViewDidTapAd(*window->adView(), {"ad3", "Other", "x", "carousel"});
    // The menu lets go of the window at once, but the window is hidden only after its fade. That
    // is why the test keeps its own pointer and waits before it looks at isHidden.
    EXPECT_FALSE(menu->screenSaverWindow());
    EXPECT_TRUE(services->take("stat").empty());
    driver.wait(1);
    EXPECT_TRUE(window->isHidden());
}

TEST_F(MenuTest, TheScreenSaverTextShrinksToThreeQuartersOfTheWidth) {
    auto window = HVScreenSaverWindow::create(ui::Screen::main().bounds());
    window->setText("Hi");
    auto box = window->bouncingView();
    ASSERT_TRUE(box);
    auto label = std::dynamic_pointer_cast<ui::Label>(box->subviews().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font().size(), 48);
    // The box is 20 points wider and higher than its label.
    EXPECT_EQ(box->frame().size, (gfx::Size{label->frame().width() + 20, label->frame().height() + 20}));
    window->setText("Welcome to the International Fair of Things");
    label = std::dynamic_pointer_cast<ui::Label>(window->bouncingView()->subviews().front());
    // The long text is too wide at 48 points, so a smaller font keeps the label within three
    // quarters of the width: 240 points on a screen 320 wide.
    EXPECT_LT(label->font().size(), 48);
    EXPECT_LE(label->frame().width(), 0.75 * window->bounds().width());
    // The same text keeps the box; no text removes it.
    auto kept = window->bouncingView();
    window->setText("Welcome to the International Fair of Things");
    EXPECT_EQ(window->bouncingView(), kept);
    window->setText("");
    EXPECT_FALSE(window->bouncingView());
    // The test still holds the box, so a missing superview shows that it was really taken out of
    // the window and not just forgotten by it.
    EXPECT_EQ(kept->superview(), nullptr);
}

// The grid's columns, rows and pages on the two phone widths in both orientations.
struct GridCase {
    ui::Device device;
    ui::Orientation orientation;
    // Columns and rows are those of the first page. The pages follow from the 19 entries: 4 x 4 =
    // 16 places need 2 pages, while 7 x 1 or 8 x 1 places need 3.
    std::size_t cols, rows, pages;
};

class MenuGridLayoutTest : public MenuTest, public ::testing::WithParamInterface<GridCase> {
protected:
    // The device has to be known when the fixture is built, so it is taken from the parameter
    // here; the orientation is set in the test itself.
    MenuGridLayoutTest() : MenuTest(GetParam().device) {}
};

TEST_P(MenuGridLayoutTest, ColumnsRowsAndPages) {
    const GridCase& c = GetParam();
    driver.rotate(c.orientation);
    auto menu = std::dynamic_pointer_cast<HVMenuGridViewControllerIPhone>(showMenu());
    driver.settle();
    auto grid = menu->gridView();
    auto byPage = grid->subviewsByPage();
    ASSERT_FALSE(byPage.empty());
    // Cells of one column share x and cells of one row share y, so the number of distinct values
    // gives columns and rows whatever the order of the cells.
    std::set<double> xs, ys;
    for (const auto& view : byPage.at(0)) {
        xs.insert(view->frame().x());
        ys.insert(view->frame().y());
    }
    EXPECT_EQ(xs.size(), c.cols);
    EXPECT_EQ(ys.size(), c.rows);
    EXPECT_EQ(grid->numberOfPages(), c.pages);
    EXPECT_EQ(grid->pageControl()->isHidden(), c.pages < 2);
    // The outer buttons sit on the 10-point margins.
    EXPECT_EQ(*xs.begin(), 10);
    // 65 is the width of a button, so this compares the right edge of the last column.
    EXPECT_EQ(*xs.rbegin() + 65, grid->bounds().width() - 10);
    driver.rotate(ui::Orientation::Portrait);
}

// 19 entries, 4 lines in portrait; one line in landscape.
INSTANTIATE_TEST_SUITE_P(
    PhoneWidths, MenuGridLayoutTest,
    ::testing::Values(GridCase{ui::Device::iPhone(), ui::Orientation::Portrait, 4, 4, 2},
                      GridCase{ui::Device::iPhone(), ui::Orientation::LandscapeLeft, 7, 1, 3},
                      GridCase{ui::Device::iPhone6(), ui::Orientation::Portrait, 4, 4, 2},
                      GridCase{ui::Device::iPhone6(), ui::Orientation::LandscapeLeft, 8, 1, 3}));

TEST_F(MenuTest, TheTableRestsLowAndFadesInItsBlurredTintedBackground) {
    auto menuModule = this->menuModule();
    // Opacity and blur get different ranges, so that a mix-up of the two would show.
    menuModule->setOpacityMinValue(0.2f);
    menuModule->setOpacityMaxValue(0.8f);
    menuModule->setBlurMinValue(0.0f);
    menuModule->setBlurMaxValue(0.9f);
    auto menu = std::dynamic_pointer_cast<HVMenuTableViewControllerIPhone>(showMenu("modern"));
    ASSERT_TRUE(menu);
    auto table = menu->tableView();
    double H = menu->mainView()->contentView()->bounds().height();
    // The list starts two thirds of the way down and leaves the background free above it.
    EXPECT_EQ(menu->tableViewContentInset().top, 2 * H / 3);
    EXPECT_EQ(table->rowHeight(), 72);
    EXPECT_EQ(table->colorView()->backgroundColor(), color(menuModule->layerColor()));

    // At rest.
    table->updateBackgroundView();
    EXPECT_FLOAT_EQ(table->colorView()->layer().opacity(), 0.2f);
    EXPECT_FLOAT_EQ(table->blurredView()->layer().opacity(), 0.0f);
    // Half way to a third of the resting inset, then beyond it.
    double top = table->contentInset().top;
    // An offset of -top is the resting place. top / 6 is half of the third over which the fade
    // runs: 0.2 + 0.6 / 2 = 0.5 for the colour and 0.9 / 2 = 0.45 for the blur.
    table->setContentOffset({0, -top + top / 6});
    table->updateBackgroundView();
    EXPECT_NEAR(table->colorView()->layer().opacity(), 0.5, 0.01);
    EXPECT_NEAR(table->blurredView()->layer().opacity(), 0.45, 0.01);
    // Half the inset is past that third, so both values stay at their maximum instead of growing
    // further.
    table->setContentOffset({0, -top + top / 2});
    table->updateBackgroundView();
    EXPECT_FLOAT_EQ(table->colorView()->layer().opacity(), 0.8f);
    EXPECT_FLOAT_EQ(table->blurredView()->layer().opacity(), 0.9f);

    // The blurred copy of the background arrives from the global queue.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return table->blurredView()->image() != nullptr; }, 20));

    // Two entries rest against the bottom edge.
    auto entries = menuModule->menuButtons();
    for (std::size_t i = 2; i < entries.size(); ++i)
        entries[i]->setTop(fnd::Value(true));
    // With the others moved to the top bar, two rows of 72 are left, 144 points in all, and the
    // inset takes up the rest of the height.
    menu->updateButtons();
    EXPECT_EQ(menu->tableViewContentInset().top, H - 144);
}

TEST(HVMenuTableViewTest, InterpolationReachesItsEndAtAThird) {
    EXPECT_DOUBLE_EQ(HVMenuTableView::linearInterpolationWithMin(0.2, 0.8, 0), 0.2);
    EXPECT_DOUBLE_EQ(HVMenuTableView::linearInterpolationWithMin(0.2, 0.8, 1.0 / 6), 0.5);
    EXPECT_DOUBLE_EQ(HVMenuTableView::linearInterpolationWithMin(0.2, 0.8, 0.34), 0.8);
}
