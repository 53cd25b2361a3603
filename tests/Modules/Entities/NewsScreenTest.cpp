// The news screen over the demo event's news, talking to the stand-in's social routes over loopback: the tool
// bar for each combination of the social flags, the fetch on every appearance (not on return from the sign-in
// it brought up), likes, failures and the tool bar that moves while the text scrolls on a phone.
#include "Base/Model/HVComment.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVNewsViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/HidingBars.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "tests/Base/Network/AttendeeTestSupport.h"
#include "tests/Modules/Entities/EntityFixtures.h"

namespace {

using eventserver::Fault;

// Joins the entity fixture with a local server for the social routes and a signed-in attendee.
// Screens opened here send real requests to that server, so tests wait for an answer before they
// look at its effects.
class NewsScreenTest : public EntityFixtureTest, protected AttendeeEnvironment {
protected:
    // The device is a parameter because the base needs it at construction; the pad's fixture
    // passes its own.
    explicit NewsScreenTest(ui::Device device = ui::Device::iPhone())
        : EntityFixtureTest(std::move(device)) {}

    // The server has to run before it can be seeded, and the attendee is signed in before a screen
    // can ask for counters. A failed ASSERT leaves this function early, so item may be null then.
    void SetUp() override {
        EntityFixtureTest::SetUp();
        startAttendeeEnvironment();
        auto social = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Social.json");
        ASSERT_TRUE(social);
        ASSERT_TRUE(server->social().seed(*social));
        signInDirectly();
        registerEntitiesScreens(*registry);
        // Stands in for the comments screen: it notes the entity and whether the text field should
        // have the focus, and returns an empty screen to present.
        HVScreenRegistry::shared()->install<HVCommentsScreenSlot>(
            [this](const std::shared_ptr<HVEntity>& entity, bool focus) {
                comments.push_back(entity->id() + (focus ? " focused" : ""));
                return std::make_shared<HVViewController>();
            });
        item = demoEntity("lns-news-e1");
    }
    // The screen goes first, then the driver settles what is still under way, and just then is the
    // server stopped. The comments slot is emptied as well, because its lambda captures this
    // fixture.
    void TearDown() override {
        if (navigation && navigation->presentedViewController())
            navigation->dismissViewController(false);
        navigation.reset();
        driver.settle();
        HVScreenRegistry::shared()->install<HVCommentsScreenSlot>({});
        stopAttendeeEnvironment();
        EntityFixtureTest::TearDown();
    }

    // Goes through the general factory, so it also checks that the item's module leads to the news
    // screen. EXPECT is used because ASSERT cannot leave a function that returns a value.
    std::shared_ptr<HVNewsViewController> open(const std::shared_ptr<HVEntity>& entity) {
        auto root = std::make_shared<HVViewController>();
        root->setTitle("root");
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        auto screen = std::dynamic_pointer_cast<HVNewsViewController>(
            HVEntityBaseViewController::entityViewControllerWithEntity(entity));
        EXPECT_TRUE(screen);
        root->pushScreen(screen, root.get(), false);
        driver.wait(0.5);
        return screen;
    }

    bool answered(const std::function<bool()>& done) { return answeredWhileSettling(driver, done); }
    std::size_t socialRequests(const std::string& suffix) const { return server->requests(suffix).size(); }

    // The tool bar read out: "|" for a flexible space, otherwise an item's title or picture name.
    static std::vector<std::string> toolbar(const HVNewsViewController& screen) {
        std::vector<std::string> out;
        for (const auto& entry : screen.toolbarItems())
            out.push_back(entry->isSpace()         ? std::string("|")
                          : entry->title().empty() ? entry->accessibilityLabel()
                                                   : entry->title());
        return out;
    }

    std::shared_ptr<HVEntity> item;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
    std::vector<std::string> comments;
};

// Runs the same setup on a pad, where the tool bar behaves differently during scrolling.
class NewsScreenPadTest : public NewsScreenTest {
protected:
    NewsScreenPadTest() : NewsScreenTest(ui::Device::iPad()) {}
};

} // namespace

// Each flag adds its picture, its count and a flexible space; the arrow is there whenever the bar
// is enabled. With the bar disabled the list is empty, whatever the parameters say.
TEST_F(NewsScreenTest, TheToolBarFollowsTheSocialFlags) {
    struct Case {
        bool bar;
        const char* parameters;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {true, "like,text", {"chat-2", "0", "|", "thumbs-up", "1", "|", "arrow-up"}},
        {true, "text", {"chat-2", "0", "|", "arrow-up"}},
        {true, "like", {"thumbs-up", "1", "|", "arrow-up"}},
        {true, "", {"arrow-up"}},
        {false, "like,text", {}},
    };
    auto module = item->module();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        module->setSocialBarEnabledValue(c.bar);
        module->setSocialBarParameters(fnd::Value(c.parameters));
        // One like and no comments, so that the two counts differ and cannot be taken for each
        // other in the expected lists.
        item->setLikesValue(1);
        item->removeComments(item->comments());
        auto screen = HVEntityBaseViewController::make<HVNewsViewController>(item);
        screen->updateCounters();
        EXPECT_EQ(toolbar(*screen), c.expected);
    }
    // Without a social bar no tool bar shows.
    auto screen = open(item);
    // The last case left the bar disabled on the shared module, and the screen opened here depends
    // on that.
    EXPECT_TRUE(navigation->isToolbarHidden());
}

// Follows three appearances: the first, the return from the presented comments and the return from
// a pushed screen. The request count must go from 1 to 2 to 3.
TEST_F(NewsScreenTest, EveryAppearanceFetchesTheCountersAlsoOnReturnFromTheComments) {
    auto screen = open(item);
    EXPECT_FALSE(navigation->isToolbarHidden());
    ASSERT_TRUE(answered([&] { return socialRequests("/social/lns-news/lns-news-e1") == 1; }));
    // A request seen by the server is not yet an answer applied to the screen; the count leaving
    // "0" shows that the comments have been imported.
    ASSERT_TRUE(answered([&] { return toolbar(*screen)[1] != "0"; }));
    std::size_t stored = item->comments().size();
    EXPECT_GT(stored, 0u);
    EXPECT_EQ(toolbar(*screen)[1], std::to_string(stored));

    ASSERT_TRUE(driver.tap("chat-2"));
    driver.wait(1);
    // The chat button opens the comments with the focus in the text field; the arrow, tapped at
    // the end of the test, opens them without it.
    EXPECT_EQ(comments, std::vector<std::string>{"lns-news-e1 focused"});
    ASSERT_TRUE(navigation->presentedViewController());
    navigation->dismissViewController(false);
    driver.wait(1);
    // The answer rebuilds the tool bar: the tap waits for it.
    ASSERT_TRUE(answered([&] {
        // Waiting for the request alone would be too early, as the tool bar may be replaced under
        // the tap. No pending work means the answer has been dealt with.
        return socialRequests("/social/lns-news/lns-news-e1") == 2 && fnd::PendingWork::total() == 0;
    }));
    // Back from a screen pushed over it, the item asks again.
    screen->pushScreen(std::make_shared<HVViewController>(), screen.get(), false);
    driver.wait(1);
    // Makes sure that the screen was really covered, or the pop below would not be a new
    // appearance.
    EXPECT_NE(navigation->topViewController(), screen);
    navigation->popViewController(false);
    driver.wait(1);
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_TRUE(answered([&] {
        return socialRequests("/social/lns-news/lns-news-e1") == 3 && fnd::PendingWork::total() == 0;
    }));
    ASSERT_TRUE(driver.tap("arrow-up"));
    driver.wait(1);
    EXPECT_EQ(comments.back(), "lns-news-e1");
}

TEST_F(NewsScreenTest, ClosingTheSignInTheCountersAskForLeavesTheItemWithoutAskingAgain) {
    // Signed out, the counters' request brings up the sign-in; closing it answers nothing.
    HVAttendeeRequest::signOut();
    int shown = 0;
    // The presenter ignores both of its arguments and shows an empty screen. Dismissing that
    // screen therefore reports neither success nor failure to the request that is waiting.
    HVAttendeeRequest::setSignInPresenter([&](auto, auto) {
        ++shown;
        navigation->presentViewController(std::make_shared<HVViewController>(), false);
    });
    auto screen = open(item);
    ASSERT_TRUE(answered([&] { return shown == 1; }));
    navigation->dismissViewController(false);
    driver.wait(1);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_FALSE(navigation->presentedViewController());
    // Closing the sign-in makes the news screen appear again. If that fetched like other
    // appearances, the sign-in would come straight back, so both counts must stay at 1.
    EXPECT_EQ(socialRequests("/social/lns-news/lns-news-e1"), 1u);
    EXPECT_EQ(shown, 1);
}

// The like goes to the server, and the number shown afterwards comes with its answer. The test
// checks all three places: the stored value, the request's body and the tool bar.
TEST_F(NewsScreenTest, ALikeIsAnsweredWithTheNewCount) {
    auto screen = open(item);
    ASSERT_TRUE(answered([&] { return socialRequests("/social/lns-news/lns-news-e1") == 1; }));
    // The counters' answer sets the likes too: the count before the like is the one it brought.
    ASSERT_TRUE(answered([&] { return toolbar(*screen)[1] != "0"; }));
    // Read after the counters have arrived; taken earlier, it could be the count from before the
    // fetch, and the comparison with one more would fail.
    int before = item->likesValue();
    ASSERT_TRUE(driver.tap("thumbs-up"));
    ASSERT_TRUE(answered([&] { return item->likesValue() == before + 1; }));
    auto likes = server->requests("/social/like");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_NE(likes[0].body.find("entityId=lns-news-e1"), std::string::npos);
    auto items = toolbar(*screen);
    // Looks for the number anywhere in the tool bar instead of at a fixed place.
    EXPECT_NE(std::find(items.begin(), items.end(), std::to_string(before + 1)), items.end());
}

// Goes through four failures on one screen, each fault added just before the action that meets it.
// After each failed like that reaches the parser or the import, the stored numbers must be
// unchanged.
TEST_F(NewsScreenTest, FailuresKeepTheStoredCounts) {
    // A failed fetch says nothing.
    server->addFault({Fault::Kind::Status, "/v1.1/social/lns-news", 500, "", 0, 1});
    auto screen = open(item);
    ASSERT_TRUE(answered([&] { return socialRequests("/social/lns-news/lns-news-e1") == 1; }));
    // Gives an alert time to come up; checking at once would pass even if one were on its way.
    driver.wait(1);
    EXPECT_FALSE(alertTitled(driver, "Error"));

    // A failed like: its alert.
    server->addFault({Fault::Kind::Status, "/v1.1/social/like", 500, "", 0, 1});
    ASSERT_TRUE(driver.tap("thumbs-up"));
    ASSERT_TRUE(answered([&] { return alertTitled(driver, "Error") != nullptr; }));
    EXPECT_TRUE(driver.find("Your like could not be sent. Please try again."));
    // The alert must be gone before the next step, or the search for "Error" would find this one
    // and not wait for the new one.
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);

    // Not JSON: the parser's alert, then the stored counts.
    int likes = item->likesValue();
    // The comments are kept together with the likes as the state that the next two failures must
    // leave untouched.
    auto stored = item->comments();
    server->addFault({Fault::Kind::Envelope, "/v1.1/social/like", 200, "not json", 0, 1});
    ASSERT_TRUE(driver.tap("thumbs-up"));
    ASSERT_TRUE(answered([&] { return alertTitled(driver, "Error") != nullptr; }));
    EXPECT_EQ(item->likesValue(), likes);
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);

    // A comment that fails to import keeps the stored ones and the likes.
    server->addFault({Fault::Kind::Envelope, "/v1.1/social/like", 200,
                      R"({"like": 99, "comments": [{"_id": "x1", "text": "Fine"}, {"text": 1}]})", 0, 1});
    ASSERT_TRUE(driver.tap("thumbs-up"));
    ASSERT_TRUE(answered([&] { return alertTitled(driver, "Error") != nullptr; }));
    EXPECT_EQ(item->likesValue(), likes);
    EXPECT_EQ(item->comments(), stored);
}

// Calls the scroll handlers directly, with no real drag. While the text moves, the bar follows by
// the same distance, 20 for 20; when the drag ends it goes the whole way, out by its full height
// or back to 0.
TEST_F(NewsScreenTest, TheToolBarMovesWhileTheTextScrollsOnAPhone) {
    auto screen = open(item);
    ASSERT_TRUE(screen->scrollProxy());
    EXPECT_TRUE(screen->scrollProxy()->enabled);
    screen->scrolledUp(*screen->scrollProxy(), 20);
    driver.wait(1);
    EXPECT_DOUBLE_EQ(ui::HidingBars::toolbarOffset(*navigation), 20);
    screen->endedDraggingScrollingUp(*screen->scrollProxy());
    driver.wait(1);
    EXPECT_DOUBLE_EQ(ui::HidingBars::toolbarOffset(*navigation), ui::Toolbar::Height);
    screen->endedDraggingScrollingDown(*screen->scrollProxy());
    driver.wait(1);
    EXPECT_DOUBLE_EQ(ui::HidingBars::toolbarOffset(*navigation), 0);
}

// The scroll proxy exists on the pad too but is switched off, so scrolling the text does not move
// the bar.
TEST_F(NewsScreenPadTest, ThePadKeepsItsToolBarInPlace) {
    auto screen = open(item);
    ASSERT_TRUE(screen->scrollProxy());
    EXPECT_FALSE(screen->scrollProxy()->enabled);
}
