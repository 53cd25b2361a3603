/*
 * Tests how a screen turns a module name, a notification or a launcher into an operation, and how
 * navigation and tab controllers connect the screens they hold. The fixture registers operations
 * that write their name and arguments into calls, so a test compares that list with the route it
 * expects. The registry ties an operation's name to the arguments it takes, and a miss is logged
 * once per name. The tests that read the log put in their own sink and give the previous one back.
 */
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVNotification.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVSegmentedControl.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Log.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// The role is fixed at construction and is how a test marks a screen as the menu; the title
// doubles as its name in comparisons.
class Screen : public HVViewController {
public:
    explicit Screen(std::string name = {}, HVScreenRole role = HVScreenRole::Other) : role_(role) {
        setTitle(std::move(name));
    }
    HVScreenRole screenRole() const override { return role_; }

private:
    HVScreenRole role_;
};

// A type of its own with no added behaviour, so that the parent scan can tell it from Screen by a
// cast.
class FilterList : public Screen {
public:
    using Screen::Screen;
};

// Operations registered for the test, each writing what it received.
class DispatchTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (const char* name : {"goToLiveNews", "goToInfoDesc", "goToExhibitor"}) {
            std::string operation = name;
            // The callable's parameters decide the shape: the screen alone here, the screen with
            // an id or a text and the sender below. They have to match what the name says, or the
            // registry refuses the operation.
            registry->add(operation, [this, operation](HVViewController&) { calls.push_back(operation); });
        }
        registry->add("goToExhibitorId:fromViewController:",
                      [this](HVViewController& screen, std::int64_t id, HVViewController* from) {
                          calls.push_back("goToExhibitorId:fromViewController: " + std::to_string(id) +
                                          origin(screen, from));
                      });
        for (const char* name : {"goToEntityWithId:", "goToEntityModuleWithId:"}) {
            std::string operation = name;
            registry->add(operation, [this, operation](HVViewController& screen, const std::string& text,
                                                       HVViewController* from) {
                calls.push_back(operation + " " + text + origin(screen, from));
            });
        }
    }
    static std::string origin(HVViewController& screen, HVViewController* from) {
        return from == &screen ? " from self" : from ? " from other" : "";
    }
    std::vector<std::string> calls;
};

} // namespace

// Follows a name from goToModuleWithName to the table. The parts live and news give goToLiveNews;
// an object id switches to the form with Id and a sender, such as
// goToExhibitorId:fromViewController:. A name that is not in the table runs nothing.
TEST_F(DispatchTest, ModuleNamesBecomeOperationsOfTheTable) {
    EXPECT_EQ(HVViewController::capitalizedModuleNameWithModuleName("live", "news"), "LiveNews");
    EXPECT_EQ(HVViewController::capitalizedModuleNameWithModuleName("info", "desc"), "InfoDesc");
    EXPECT_EQ(HVViewController::capitalizedModuleNameWithModuleName("exhibitor", ""), "Exhibitor");

    auto screen = std::make_shared<Screen>();
    auto other = std::make_shared<Screen>();
    struct Case {
        const char* module;
        const char* submodule;
        const char* objectId;
        std::vector<std::string> expected;
    };
    // The id is the number at the start of the text: 12abc gives 12 and abc gives 0, so a text
    // without digits still runs the operation. INFO shows that the module's case does not matter,
    // in contrast to the submodule.
    const Case cases[] = {
        {"live", "news", "", {"goToLiveNews"}},
        {"live", "News", "", {"goToLiveNews"}},
        {"INFO", "desc", "", {"goToInfoDesc"}},
        {"live", "NEWS", "", {}}, // only the first letter of a submodule is case-insensitive
        {"exhibitor", "", "", {"goToExhibitor"}},
        {"exhibitor", "", "12abc", {"goToExhibitorId:fromViewController: 12 from other"}},
        {"exhibitor", "", "abc", {"goToExhibitorId:fromViewController: 0 from other"}},
        {"map", "", "3", {}},            // no id operation for maps
        {"events-launcher", "", "", {}}, // opened another way
        {"lns", "", "", {}},
        {"beacon", "", "", {}},
        {"screensaver", "", "", {}},
        {"", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.submodule + "/" + c.objectId);
        calls.clear();
        screen->goToModuleWithName(c.module, c.submodule, c.objectId, other.get());
        EXPECT_EQ(calls, c.expected);
    }
    EXPECT_TRUE(screen->respondsToOperation("goToMenu"));
    EXPECT_FALSE(screen->respondsToOperation("goToMap"));
}

// Five notifications and a null yield four calls. An lns notification with a module id opens its
// target, or the module itself when the target is empty; the others go through the dispatch, with
// the target as object id. The order of the calls is part of the check.
TEST_F(DispatchTest, NotificationsOpenEntitiesOrGoThroughTheDispatch) {
    auto screen = std::make_shared<Screen>();
    auto make = [&](const char* module, const char* moduleId, const char* submodule, const char* target) {
        auto n = HVNotification::insertInManagedObjectContext(*context);
        n->setModule(fnd::Value(module));
        n->setModuleId(fnd::Value(moduleId));
        n->setSubmodule(fnd::Value(submodule));
        n->setTarget(fnd::Value(target));
        return n;
    };
    screen->goToNotification(make("lns", "lns-news", "", "e7"), screen.get());
    screen->goToNotification(make("lns", "lns-news", "", ""), screen.get());
    screen->goToNotification(make("lns", "", "", "e7"),
                             screen.get()); // no module id: the dispatch, no "goToLns"
    screen->goToNotification(make("exhibitor", "", "", "5"), screen.get());
    screen->goToNotification(make("live", "", "news", ""), screen.get());
    screen->goToNotification(nullptr, screen.get());
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "goToEntityWithId: e7 from self", "goToEntityModuleWithId: lns-news from self",
                         "goToExhibitorId:fromViewController: 5 from self", "goToLiveNews"}));
}

TEST_F(DispatchTest, ALauncherModuleWithOneLauncherLaunchesItsEvent) {
    auto screen = std::make_shared<Screen>();
    auto launchers = std::dynamic_pointer_cast<HVLauncherModule>(event->moduleWithName("events-launcher"));
    ASSERT_TRUE(launchers);
    // The demo event offers three: keep the first alone.
    auto all = launchers->launchers();
    // With one launcher from the start, the loop below would delete nothing and the test would
    // prove less.
    ASSERT_GT(all.size(), 1u);
    for (std::size_t i = 1; i < all.size(); ++i)
        context->deleteObject(all[i]);
    ASSERT_EQ(launchers->launchers().size(), 1u);
    screen->goToLauncherModule(launchers);
    EXPECT_EQ(services->take("launch"), std::vector<std::string>{"launch 43"});
    screen->goToLauncherModule(nullptr);
    screen->goToEventWithId(std::nullopt);
    EXPECT_TRUE(services->take("launch").empty());
}

TEST_F(DispatchTest, NavigationControllersHandThemselvesToPushedScreens) {
    auto menu = std::make_shared<Screen>("Menu", HVScreenRole::Menu);
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    EXPECT_EQ(menu->navController(), nav);
    auto list = std::make_shared<Screen>("List");
    menu->pushScreen(list, menu.get(), false);
    driver.settle();
    EXPECT_EQ(list->navController(), nav);
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(previousViewController(*list), menu);
    EXPECT_EQ(list->menuViewController(), menu);

    // A plain platform screen is pushed unchanged.
    auto plain = std::make_shared<ui::ViewController>();
    // It has no navController to fill, so it must go onto the stack without being treated as an HV
    // screen.
    nav->pushViewController(plain, false);
    driver.settle();
    EXPECT_EQ(nav->topViewController(), plain);
    nav->popViewController(false);
    driver.settle();

    // goToMenu pops back to the menu.
    list->goToMenu();
    driver.wait(1);
    EXPECT_EQ(nav->topViewController(), menu);
}

TEST_F(DispatchTest, ParentScanPopsBelowTheRunOfTheClass) {
    auto isFilterList = [](const ui::ViewController& screen) {
        return dynamic_cast<const FilterList*>(&screen);
    };
    auto events = std::make_shared<Screen>("Events");
    auto nav = HVNavigationControllerIPhone::make(events);
    show(nav);
    EXPECT_FALSE(nav->popToParentOfFirstViewControllerWithClass(isFilterList, false));
    auto menu = std::make_shared<Screen>("Menu", HVScreenRole::Menu);
    // The stack becomes Events, Menu, A, B, Card. The pop must go below the whole run of A and B,
    // not just below B, and take Card along, which makes three popped screens.
    for (auto screen : std::vector<std::shared_ptr<ui::ViewController>>{
             menu, std::make_shared<FilterList>("A"), std::make_shared<FilterList>("B"),
             std::make_shared<Screen>("Card")})
        nav->pushViewController(screen, false);
    driver.settle();
    auto popped = nav->popToParentOfFirstViewControllerWithClass(isFilterList, false);
    driver.settle();
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->size(), 3u);
    EXPECT_EQ(nav->topViewController(), menu);

    // A run that reaches the first screen pops to that first screen.
    auto only = HVNavigationControllerIPhone::make(std::make_shared<FilterList>("Root"));
    only->pushViewController(std::make_shared<FilterList>("Next"), false);
    show(only);
    popped = only->popToParentOfFirstViewControllerWithClass(isFilterList, false);
    driver.settle();
    ASSERT_TRUE(popped);
    // Both screens are of the class, so there is no parent to return to; the first one stays, as
    // the stack may not become empty.
    EXPECT_EQ(only->viewControllers().size(), 1u);
}

TEST_F(DispatchTest, TabsShowOnePageAtATimeWithCapitalisedTabs) {
    // Notes the title of a page when it is about to be shown, so the list tells both how often and
    // in what order pages came up.
    struct TabsDelegate : HVTabsControllerDelegate {
        std::vector<std::string> shown;
        void tabsControllerWillShowViewController(HVViewController& page) override {
            shown.push_back(page.title());
        }
    };
    auto menu = std::make_shared<Screen>("Menu", HVScreenRole::Menu);
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto delegate = std::make_shared<TabsDelegate>();
    auto tabs = std::make_shared<HVTabsController>();
    tabs->delegate = delegate;
    std::vector<std::shared_ptr<HVViewController>> pages;
    for (const char* name : {"Description", "Access", "Partners"}) {
        auto page = std::make_shared<Screen>(name);
        // Tab title and page title differ, so the checks can tell them apart: the strip shows the
        // first in capitals, while the delegate records the second.
        page->tabBarItem().title = std::string(name) + " page";
        pages.push_back(page);
    }
    tabs->setViewControllers(pages);
    menu->pushScreen(tabs, menu.get(), false);
    driver.settle();
    auto strip = tabs->tabsView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->numberOfSegments(), 3u);
    EXPECT_EQ(strip->titleForSegmentAtIndex(0), "DESCRIPTION PAGE");
    // The first page is chosen without a tap, and the delegate hears of it just as it does of a
    // later change.
    EXPECT_EQ(tabs->currentViewController(), pages[0]);
    EXPECT_EQ(delegate->shown, std::vector<std::string>{"Description"});
    EXPECT_EQ(pages[0]->tabsController(), tabs);
    EXPECT_EQ(pages[0]->navController(), nav);
    // A page in a tabs screen counts as the tabs screen when looking below.
    EXPECT_EQ(previousViewController(*pages[0]), menu);

    // Tapping the second tab shows it.
    EXPECT_TRUE(driver.tap("ACCESS PAGE"));
    driver.wait(0.5);
    EXPECT_EQ(tabs->currentViewController(), pages[1]);
    EXPECT_EQ(delegate->shown, (std::vector<std::string>{"Description", "Access"}));
    // The page left behind keeps its loaded view, which has been taken out of the view that held
    // it.
    EXPECT_FALSE(pages[0]->viewIfLoaded()->superview());
    tabs->changeViewController(3); // out of range: nothing
    EXPECT_EQ(tabs->currentViewController(), pages[1]);
    // The same pages again change nothing.
    tabs->setViewControllers(pages);
    EXPECT_EQ(tabs->currentViewController(), pages[1]);
}

TEST_F(DispatchTest, ANameWithoutAScreenIsLoggedOnceAndAnOpenerOfTheWrongShapeIsRefused) {
    std::vector<std::string> lines;
    // The sink writes into the local list, so the previous one has to be put back before that list
    // goes out of scope.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto screen = std::make_shared<Screen>();
    screen->goToModuleWithName("map");
    // Leads to the same operation as map, and that miss has been logged already, so this call adds
    // no line.
    screen->goToModuleWithName("MAP");
    screen->goToModuleWithName("map", "", "3", screen.get());
    // An operation asked for in another shape than it was registered in is not there either.
    EXPECT_FALSE(screen->performOperationWithId("goToExhibitor", 1, screen.get()));
    // The name says what arguments an operation takes: goToMapId:fromViewController: needs an id
    // and a sender, goToMap nothing. A callable of another shape is refused with a log line and
    // leaves no entry behind.
    EXPECT_FALSE(registry->add("goToMapId:fromViewController:", [](HVViewController&) {}));
    EXPECT_FALSE(registry->add("goToMap", [](HVViewController&, std::int64_t, HVViewController*) {}));
    EXPECT_FALSE(registry->contains("goToMap"));
    fnd::setLogSink(previous);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "No screen registered for \"goToMap\"",
                  "No screen registered for \"goToMapId:fromViewController:\"",
                  "No screen registered for \"goToExhibitor\"",
                  "Screen registry: \"goToMapId:fromViewController:\" is an operation with an object id, "
                  "not without argument",
                  "Screen registry: \"goToMap\" is an operation without argument, not with an object id",
              }));
    EXPECT_TRUE(calls.empty());

    // A later registration replaces an earlier one; a removed one is gone.
    registry->add("goToExhibitor", [this](HVViewController&) { calls.push_back("second"); });
    screen->goToModuleWithName("exhibitor");
    registry->remove("goToExhibitor");
    EXPECT_FALSE(screen->performOperation("goToExhibitor"));
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    // The kind is read from the name: with the sender as its one argument it is From, while a url
    // in front of the sender makes it Text.
    EXPECT_EQ(HVScreenRegistry::kindOfOperation("goToSchedulerNowFromViewController:"),
              HVScreenRegistry::Kind::From);
    EXPECT_EQ(HVScreenRegistry::kindOfOperation("goToWebUrl:fromViewController:"),
              HVScreenRegistry::Kind::Text);
}

namespace {

// Describes a slot by its types: Opener is the signature that install takes and make calls, and
// what is the wording for the log when nothing is installed.
struct TitledSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const std::string& title)>;
    static constexpr const char* what = "the titled screen";
};
// This opener gives back nothing, so make answers with true or false for whether one ran.
struct NoticeSlot {
    using Opener = std::function<void(std::vector<std::string>& notices)>;
    static constexpr const char* what = "the notice";
};

} // namespace

TEST_F(DispatchTest, ATypedSlotRunsItsOpenerOrLogsItsScreenOnceAndGivesNothing) {
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) {
        if (line.find("No screen") != std::string_view::npos)
            lines.emplace_back(line);
    });
    std::vector<std::string> notices;
    // Four misses make three log lines: the titled slot, the notice slot and the HVProduct variant
    // are logged once each, and the second miss of the titled slot is silent.
    EXPECT_FALSE(registry->make<TitledSlot>("first"));
    EXPECT_FALSE(registry->make<NoticeSlot>(notices));
    EXPECT_FALSE(registry->makeFor<TitledSlot>("HVProduct", "first"));
    EXPECT_FALSE(registry->make<TitledSlot>("again"));

    // An opener that replaces itself while it runs finishes as it started; the next call runs the new one.
    registry->install<TitledSlot>([this](const std::string& title) {
        // Replaces the opener that is running at this moment. The registry must keep the running
        // one alive until it returns, or its captures would vanish under it. The call in progress
        // still gives the title first, and the one after it gives replaced.
        registry->install<TitledSlot>([](const std::string&) { return std::make_shared<Screen>("replaced"); });
        return std::make_shared<Screen>(title);
    });
    registry->install<NoticeSlot>([](std::vector<std::string>& out) { out.push_back("noticed"); });
    // The HVProduct opener has a place of its own, so replacing the plain one leaves it as it was
    // and makeFor still finds it.
    registry->install<TitledSlot>("HVProduct", [](const std::string& title) {
        return std::make_shared<Screen>("product " + title);
    });
    auto first = registry->make<TitledSlot>("first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "first");
    EXPECT_EQ(registry->make<TitledSlot>("second")->title(), "replaced");
    EXPECT_EQ(registry->makeFor<TitledSlot>("HVProduct", "card")->title(), "product card");
    EXPECT_TRUE(registry->make<NoticeSlot>(notices));
    EXPECT_EQ(notices, std::vector<std::string>{"noticed"});

    // An empty opener empties the slot.
    registry->install<NoticeSlot>({});
    EXPECT_FALSE(registry->opener<NoticeSlot>());
    fnd::setLogSink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "No screen registered for \"the titled screen\"",
                         "No screen registered for \"the notice\"",
                         "No screen registered for \"the titled screen of HVProduct\"",
                     }));
}
