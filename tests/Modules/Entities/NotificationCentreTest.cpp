// The notification centre: hidden messages left out and the newest first, swipes that mark read and hide,
// a tap that marks read and opens the target through the menu, the row height and the menu's way in.
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNotification.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVNotificationTableViewCell.h"
#include "Modules/Entities/HVNotificationsViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// The event menu under the notification centre.
class MenuStandIn : public HVViewController {
public:
    HVScreenRole screenRole() const override { return HVScreenRole::Menu; }
};

// Fixture that starts each test with no messages and one fixed time. A test adds its messages with
// notification(), then calls open(), which reaches the screen by way of the menu; swipeRow(),
// cell() and titles() then work on the screen that open() returned.
class NotificationCentreTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        // Messages already in the context would shift the row numbers and add titles the tests
        // don't expect, so they are deleted before a test adds its own.
        for (const auto& existing : context->fetch(store::FetchRequest("HVNotification")))
            context->deleteObject(existing);
        // Read once, so that all the dates in a test count back from the same moment and their
        // order depends on hoursAgo alone.
        now = fnd::Clock::current()->date();
    }

    std::shared_ptr<HVNotification> notification(const std::string& title, double hoursAgo, bool unread = true,
                                                 bool hidden = false, const std::string& message = "A message.") {
        auto n = HVNotification::insertInManagedObjectContext(*context);
        n->setTitle(fnd::Value(title));
        n->setMessage(fnd::Value(message));
        // Hours become seconds before now: 0.5 gives now - 1800, 30 gives now - 108000. A larger
        // hoursAgo is therefore an older message and a lower row.
        n->setDate(fnd::Value(fnd::Date{now.seconds - hoursAgo * 3600}));
        n->setUnreadValue(unread);
        n->setHiddenValue(hidden);
        n->setEvent(event);
        return n;
    }

    // Goes in by the menu's own operation instead of building the screen directly. The result is
    // null if another controller ends up on top, so callers assert it before use.
    std::shared_ptr<HVNotificationsViewController> open() {
        menu = std::make_shared<MenuStandIn>();
        menu->setTitle("menu");
        navigation = HVNavigationControllerIPhone::make(menu);
        show(navigation);
        menu->performOperation("goToNotifcenter");
        driver.wait(1);
        return std::dynamic_pointer_cast<HVNotificationsViewController>(navigation->topViewController());
    }

    // Asks the screen for the message behind each row instead of reading the cells, so the list
    // doesn't depend on which rows have a cell at the moment.
    std::vector<std::string> titles(HVNotificationsViewController& screen) {
        std::vector<std::string> out;
        auto table = screen.tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            out.push_back(screen.notificationAtIndexPath({0, row})->title());
        return out;
    }
    std::shared_ptr<HVNotificationTableViewCell> cell(HVNotificationsViewController& screen, int row) {
        return std::dynamic_pointer_cast<HVNotificationTableViewCell>(screen.tableView()->cellForRowAtIndexPath({0, row}));
    }
    // A positive dx swipes right, a negative one left. The cell is looked up afresh on each call,
    // as an earlier swipe may have changed the rows. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    void swipeRow(HVNotificationsViewController& screen, int row, double dx) {
        auto shown = cell(screen, row);
        ASSERT_TRUE(shown);
        gfx::Point centre = driver.screenCenter(*shown);
        driver.swipe(centre, {centre.x + dx, centre.y}, 0.3, 12);
        driver.wait(1);
    }

    fnd::Date now;
    std::shared_ptr<MenuStandIn> menu;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

TEST_F(NotificationCentreTest, HiddenMessagesAreLeftOutAndTheNewestComeFirst) {
    notification("Old", 30);
    // One hour old, it would stand between "Newest" and "Middle" if hidden messages were listed.
    notification("Hidden", 1, true, true);
    notification("Newest", 0.5);
    notification("Middle", 5, false);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(titles(*screen), (std::vector<std::string>{"Newest", "Middle", "Old"}));
    EXPECT_EQ(screen->title(), "Notifications");
    // A second press of the envelope does not push it twice.
    screen->performOperation("goToNotifcenter");
    driver.wait(1);
    // The menu and one notification centre.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(NotificationCentreTest, ASwipeRightTogglesReadAndASwipeLeftHidesTheRow) {
    auto first = notification("First", 1);
    auto second = notification("Second", 2);
    auto screen = open();
    ASSERT_TRUE(screen);
    swipeRow(*screen, 0, 140);
    EXPECT_FALSE(first->unreadValue());
    // Row 0 is still "First": the order follows the date, so marking it read did not move it.
    swipeRow(*screen, 0, 140);
    EXPECT_TRUE(first->unreadValue());
    swipeRow(*screen, 1, -140);
    EXPECT_TRUE(second->hiddenValue());
    // Read from the same open screen, so the hidden row must leave the table without the screen
    // being opened again.
    EXPECT_EQ(titles(*screen), std::vector<std::string>{"First"});
}

TEST_F(NotificationCentreTest, TheSwipeShowsTheReadTextOnGreen) {
    notification("Unread one", 1);
    notification("Read one", 2, false);
    auto screen = open();
    ASSERT_TRUE(screen);
    auto unread = cell(*screen, 0);
    gfx::Point centre = driver.screenCenter(*unread);
    // The touch is sent in separate steps and held, because the state text and the golden image
    // are checked while the finger is still down.
    driver.touchDown(centre);
    driver.touchMove({centre.x + 60, centre.y});
    driver.touchMove({centre.x + 120, centre.y});
    driver.wait(0.1);
    EXPECT_EQ(unread->shownStateText(), "Read");
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Entities/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NotificationCentreGoldenTest", "notification-centre-swipe"));
    // Lifting the finger here completes the swipe and marks the message read, which the second
    // half of the test relies on.
    driver.touchUp({centre.x + 120, centre.y});
    driver.wait(1);
    // Now read: the same swipe offers to mark it unread.
    auto read = cell(*screen, 0);
    driver.touchDown(centre);
    driver.touchMove({centre.x + 60, centre.y});
    driver.touchMove({centre.x + 120, centre.y});
    driver.wait(0.1);
    EXPECT_EQ(read->shownStateText(), "Unread");
    driver.touchUp({centre.x + 120, centre.y});
    driver.wait(1);
}

TEST_F(NotificationCentreTest, ATapMarksReadAndOpensTheTargetThroughTheMenu) {
    auto n = notification("New partner", 1);
    n->setModule(fnd::Value("lns"));
    n->setModuleId(fnd::Value("lns-partners"));
    n->setTarget(fnd::Value("lns-partners-e1"));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("New partner"));
    driver.wait(1);
    EXPECT_FALSE(n->unreadValue());
    auto opened = std::dynamic_pointer_cast<HVEntityViewController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    // The opened entity's id must equal the target string set on the message above.
    EXPECT_EQ(opened->entity()->id(), "lns-partners-e1");
}

TEST_F(NotificationCentreTest, ALongMessageMakesTheRowTallerAndAReadRowKeepsItsIndicatorPlace) {
    notification("Short", 1, true, false, "Hi.");
    // Older than "Short", so it takes row 1. It is also the read message, which lets this row
    // serve the indicator check below.
    notification("Long", 2, false, false,
                 "A long message that wraps over several lines of the row, because the fair has a lot to tell "
                 "its visitors about the programme of the day and where to go.");
    auto screen = open();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    double shortHeight = *screen->heightForRowAtIndexPath(*table, {0, 0});
    double longHeight = *screen->heightForRowAtIndexPath(*table, {0, 1});
    auto shortCell = cell(*screen, 0);
    // Expected height: one title line, 20 of spacing, and the message wrapped to the content width
    // less 28. The 1e6 leaves the height practically unlimited, so only the width restricts the
    // text.
    EXPECT_NEAR(shortHeight,
                shortCell->textLabel().font().lineHeight() + 20 +
                    shortCell->detailTextLabel()->sizeThatFits({shortCell->contentView().bounds().width() - 28, 1e6}).height,
                1);
    EXPECT_GT(longHeight, shortHeight + 20);
    auto readCell = cell(*screen, 1);
    ASSERT_TRUE(readCell->imageView().image());
    // Equal left edges show that a read row's title does not slide sideways into the indicator's
    // place.
    EXPECT_EQ(readCell->textLabel().frame().x(), shortCell->textLabel().frame().x());
}
