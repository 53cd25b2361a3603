/*
 * Checks the list of other events that a visitor reaches from the menu: its order, dates, icons
 * and what a tap does. openFromMenu registers the menu's screens, shows a grid menu in a
 * navigation controller, follows the launcher entry and returns the screen that ends up on top.
 * The tests then read the table's cells directly or tap a row and look in the services' log. That
 * screen is null if the entry is missing or another screen opened, so the tests check it first.
 */
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVLaunchersViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Modules/Menu/MenuScreens.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

namespace {

class LaunchersTest : public ScreenTest {
protected:
    std::shared_ptr<HVLauncherModule> launcherModule() const {
        return std::dynamic_pointer_cast<HVLauncherModule>(event->moduleWithName("events-launcher"));
    }

    // Opens the launchers as a visitor does: the menu's entry.
    std::shared_ptr<HVLaunchersViewController> openFromMenu() {
        // The menu opens the list through the registry, so its screens must be registered before
        // the entry is used.
        registerMenuScreens(*registry);
        auto menu = HVMenuViewController::viewControllerWithType("grid");
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
        auto entries = menuModule()->menuButtons();
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [](const auto& e) { return e->module() == "events-launcher"; });
        // Not an ASSERT, which needs a function returning void; a missing entry is reported here
        // and null is returned for the caller to check.
        EXPECT_NE(entry, entries.end());
        if (entry == entries.end())
            return nullptr;
        menu->goToMenuButton(*entry);
        driver.wait(1);
        return std::dynamic_pointer_cast<HVLaunchersViewController>(nav->topViewController());
    }

    // A row without a cell gives an empty name instead of being dropped, so the result keeps one
    // name per row in the table's order.
    std::vector<std::string> names(HVLaunchersViewController& screen) {
        std::vector<std::string> shown;
        auto table = screen.tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            shown.push_back(table->cellForRowAtIndexPath({0, row})
                                ? table->cellForRowAtIndexPath({0, row})->textLabel().text()
                                : std::string());
        return shown;
    }

    std::shared_ptr<HVNavigationControllerIPhone> nav;
};

} // namespace

// By character codes "craft" would come last, as lower-case letters follow the capitals; its place
// in the middle shows that case is ignored.
TEST_F(LaunchersTest, TheMenuEntryOpensTheListSortedByNameIgnoringCase) {
    auto screen = openFromMenu();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->module(), launcherModule());
    EXPECT_EQ(screen->screenRole(), HVScreenRole::Launchers);
    EXPECT_EQ(screen->rowHeight(), 64);
    EXPECT_FALSE(screen->searchBar());
    // "craft & Design Days" sorts between the two capitalised names.
    EXPECT_EQ(names(*screen),
              (std::vector<std::string>{"Autumn Makers Meetup", "craft & Design Days", "Sarvik Food Week"}));
    // The title is the menu entry's.
    EXPECT_EQ(screen->navigationItem().title(), "Other events");
}

TEST_F(LaunchersTest, DatesAreJoinedOrAloneAndIconsWaitBehindAClearPlaceholder) {
    // Loads that never finish: the placeholder stays.
    std::vector<std::string> asked;
    // Set before the screen opens, since cells may ask for their icons as soon as they are made.
    // It refers to the local list, so it must not stay installed after this test.
    setImageLoader([&](const std::string& url, std::function<void(gfx::ImagePtr)>) { asked.push_back(url); });
    auto screen = openFromMenu();
    ASSERT_TRUE(screen);
    // The expected texts go through the event's own formatter, so only the joining of the dates is
    // checked and not their format.
    const fnd::DateFormatter& format = event->dateFormatterDayMediumStyle();
    std::map<std::string, std::shared_ptr<HVLauncher>> byName;
    for (const auto& launcher : launcherModule()->launchers())
        byName[launcher->name()] = launcher;
    auto cell = [&](int row) { return screen->tableView()->cellForRowAtIndexPath({0, row}); };
    auto food = byName.at("Sarvik Food Week");
    EXPECT_EQ(cell(2)->detailTextLabel()->text(),
              format.string(*food->start()) + " - " + format.string(*food->end()));
    EXPECT_EQ(cell(1)->detailTextLabel()->text(), format.string(*byName.at("craft & Design Days")->start()));
    EXPECT_EQ(cell(0)->detailTextLabel()->text(), "");

    // No icon: no image. An icon: the clear 64-point placeholder meanwhile.
    EXPECT_FALSE(cell(0)->imageView().image());
    auto shown = cell(1)->imageView().image();
    ASSERT_TRUE(shown);
    // Pointers are compared: the cell shows the screen's own placeholder, not a copy of it.
    EXPECT_EQ(shown, screen->placeholder());
    EXPECT_EQ(shown->size(), (gfx::Size{64, 64}));
    EXPECT_EQ(shown->pixel(10, 10).alpha(), 0);
    auto craftIcon = byName.at("craft & Design Days")->icon();
    EXPECT_GE(std::count(asked.begin(), asked.end(), craftIcon), 1);
    setImageLoader(nullptr);
}

TEST_F(LaunchersTest, ATapLaunchesTheChosenEvent) {
    auto screen = openFromMenu();
    ASSERT_TRUE(screen);
    services->log.clear();
    ASSERT_TRUE(driver.tap("craft & Design Days"));
    EXPECT_EQ(services->take("launch"), std::vector<std::string>{"launch 44"});
    // Without the list registered the operation logs its name and nothing opens.
    registry->remove("goToLauncherModule:");
    auto menu = std::dynamic_pointer_cast<HVViewController>(nav->viewControllers().front());
    menu->goToLauncherModule(launcherModule());
    driver.wait(1);
    // The list opened earlier is still on top; a second one pushed over it would be another object
    // and fail this.
    EXPECT_EQ(nav->topViewController(), screen);
}

// Compares only after the screen has come to rest, so that a running transition or a late icon
// does not change the picture.
TEST_F(LaunchersTest, GoldenLaunchersList) {
    auto screen = openFromMenu();
    ASSERT_TRUE(screen);
    // The icons come from the event's shipped files.
    ASSERT_TRUE(screenAtRest(driver, 1));
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Menu/golden",
                                    "LaunchersTest", "launchers-portrait"));
}
