/*
 * Opens the list of networking choices, taps its rows and checks what they show, which choice
 * reaches the delegate and what a log-out removes. The fixture registers the screens, gives the
 * server one Xing badge and presents the list with a recording delegate. An earlier connection is
 * staged by storing a profile directly, with no log-in, and the tests do so before they open the
 * list.
 */
#include "Base/UI/HVSocialNetworkItem.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Modules/Accounts/HVSocialNetworkSelectionViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// Writes down the chosen rows.
struct RecordingSelectionDelegate : HVSelectionViewControllerDelegate {
    std::vector<std::shared_ptr<HVSocialNetworkItem>> chosen;
    void selectionViewControllerDidSelectItem(HVSelectionViewController&,
                                              const std::shared_ptr<HVSelectableItem>& item) override {
        // An item of another class would be stored as a null pointer, so it still adds to the size
        // the tests check.
        chosen.push_back(std::dynamic_pointer_cast<HVSocialNetworkItem>(item));
    }
};

class SocialNetworkSelectionTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        // The number that the connecting test types into the badge form; the names in the answer
        // become the row's title, "Ada King".
        server->visitAuth().addBadge("xing", "77", R"({"tsu_firstname":"Ada","tsu_lastname":"King"})");
        delegate = std::make_shared<RecordingSelectionDelegate>();
    }

    // Presents the list as the networking module would, through the maker the module installs.
    std::shared_ptr<HVSocialNetworkSelectionViewController> open(std::vector<std::string> types,
                                                                 std::string message = {}) {
        HVSocialNetworkSelectionRequest request;
        request.title = "Networking";
        request.types = std::move(types);
        request.delegate = delegate;
        auto list = std::dynamic_pointer_cast<HVSocialNetworkSelectionViewController>(
            registry->make<HVSocialNetworkSelectionSlot>(request));
        EXPECT_TRUE(list);
        // The check above does not stop the function, so this return keeps the lines below from
        // using a null list.
        if (!list)
            return nullptr;
        // Set before the list is presented, so the table has its help row from the first layout
        // on.
        list->message = std::move(message);
        root->presentModal(list);
        driver.wait(1);
        return list;
    }
    std::shared_ptr<ui::TableViewCell> cell(HVSocialNetworkSelectionViewController& list, int row) {
        // The choices sit in section 0, or in section 1 when a message puts the help row above
        // them. The row numbers stay those of the requested types either way.
        return list.tableView()->cellForRowAtIndexPath({list.message.empty() ? 0 : 1, row});
    }
    // A temporary identity is enough: the profile outlives the object, and other HVXingId objects
    // read it back. Call it before open, so that the rows are built from it.
    static void connectXingEarlier() {
        HVXingId().setUserInfo(fnd::Value::dictionary({{"tsu_firstname", "Ada"}, {"tsu_lastname", "King"}}));
    }
    // Stores a networking record with an empty user; the network name is the part that varies, and
    // the log-out test checks whether the record survives.
    static void storeNetworkingIdentity(const char* network) {
        fnd::UserDefaults::standard().setData(
            fnd::writePropertyList(fnd::Value::dictionary({{"user", fnd::Value::dictionary()}, {"network", network}})),
            HVNetworkingIdentityKey);
    }

    std::shared_ptr<RecordingSelectionDelegate> delegate;
};

} // namespace

TEST_F(SocialNetworkSelectionTest, EachTypeGivesARowAndOnlyIdentityKindsHoldAnIdentity) {
    auto list = open({"xing", "badgev", "card", "guest", "fb", "unknown"});
    ASSERT_TRUE(list);
    // An unknown type is not dropped: it keeps its place as a row with an empty title, so row
    // numbers match the order of the request.
    ASSERT_EQ(list->items.size(), 6u);
    struct Row {
        const char* title;
        bool identity;
        bool icon;
    };
    // Same order as the types passed to open. A card or guest row has no identity, and the guest
    // and unknown rows have no picture either.
    const Row rows[] = {{"Xing", true, true},      {"Badge", true, true},    {"My card", false, true},
                        {"Guest", false, false}, {"Facebook", true, true}, {"", false, false}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto item = std::dynamic_pointer_cast<HVSocialNetworkItem>(list->items[std::size_t(i)]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->socialNetworkId() != nullptr, rows[i].identity);
        auto shown = cell(*list, i);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->textLabel().text(), rows[i].title);
        EXPECT_EQ(shown->imageView().image() != nullptr, rows[i].icon);
        // No identity is connected here, so there is neither a log-out button nor a spinner at the
        // end of a row.
        EXPECT_FALSE(shown->accessoryView());
    }
    // The card's picture is fitted into 24 points; rows of one kind share the screen's identity.
    auto card = cell(*list, 2)->imageView().image();
    EXPECT_LE(std::max(card->size().width, card->size().height), 24.0);
    // Compares pointers: an item built later for "xing" has to share the very identity object the
    // screen holds, not an equal one.
    EXPECT_EQ(std::dynamic_pointer_cast<HVSocialNetworkItem>(list->arrayWithSocialNetworkTypes({"xing"})[0])
                  ->socialNetworkId(),
              list->xingId());
    // Item 4 is the "fb" row. Its colour bytes are divided by 255, so 0x3b, which is 59, becomes
    // about 0.231.
    EXPECT_EQ(std::dynamic_pointer_cast<HVSocialNetworkItem>(list->items[4])->selectableItemColor(),
              std::optional(gfx::Color::rgb(0x3b / 255.0, 0x59 / 255.0, 0x98 / 255.0)));
}

TEST_F(SocialNetworkSelectionTest, RowsWithoutAnIdentityAreChosenAndReportedOnceTheListHasGone) {
    auto list = open({"card", "guest"});
    ASSERT_TRUE(driver.tap("Guest"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    ASSERT_EQ(delegate->chosen.size(), 1u);
    EXPECT_EQ(delegate->chosen[0]->name(), "guest");
    // A guest has nothing to connect, so the choice is settled without asking the server.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SocialNetworkSelectionTest, ARowConnectedInAnEarlierLaunchClosesTheListAtOnce) {
    connectXingEarlier();
    auto list = open({"xing", "fb", "tw", "ln", "badgev", "card", "guest"});
    auto connected = cell(*list, 0);
    // A stored profile replaces the network's name with the person's, which is why the tap below
    // looks for "Ada King".
    EXPECT_EQ(connected->textLabel().text(), "Ada King");
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::Button>(connected->accessoryView()));
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Accounts/golden",
                                    "AccountsGoldenTest", "network-list-connected"));
    ASSERT_TRUE(driver.tap("Ada King"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    ASSERT_EQ(delegate->chosen.size(), 1u);
    EXPECT_EQ(delegate->chosen[0]->name(), "xing");
    // The stored profile was enough: choosing a connected row starts no new log-in.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SocialNetworkSelectionTest, ConnectingShowsASpinnerAndLocksTheListUntilTheIdentityAnswers) {
    auto list = open({"xing", "guest"});
    ASSERT_TRUE(driver.tap("Xing"));
    driver.wait(1);
    // The badge form is over the list; the row waits with its spinner.
    ASSERT_TRUE(driver.find("Badge"));
    auto waiting = cell(*list, 0);
    // The title changes while the identity is at work, so the row is found by its index here and
    // not by its text.
    EXPECT_EQ(waiting->textLabel().text(), fnd::localizedFormat("social_connecting", "Xing"));
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(waiting->accessoryView());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // The whole table is locked, so "Guest" cannot be chosen while Xing is still connecting.
    EXPECT_FALSE(list->tableView()->isUserInteractionEnabled());

    fill("Badge", "77");
    ASSERT_TRUE(driver.tap("Submit"));
    // The unlocked table is the sign that the identity has answered. Polling for it avoids
    // guessing how long the server takes.
    EXPECT_TRUE(runUntil([&] { return list->tableView()->isUserInteractionEnabled(); }));
    driver.wait(1);
    // Connected and chosen. The badge form covered the list: uncovered with a choice made, the list closes
    // and reports it, once.
    EXPECT_EQ(HVXingId().userName(), "Ada King");
    ASSERT_TRUE(list->selectedItem());
    EXPECT_EQ(std::dynamic_pointer_cast<HVSocialNetworkItem>(list->selectedItem())->name(), "xing");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Connecting and uncovering the list could both lead to a report, so the exact count matters.
    ASSERT_EQ(delegate->chosen.size(), 1u);
    EXPECT_EQ(delegate->chosen[0]->name(), "xing");
    EXPECT_EQ(server->requests("/api/auth/login").size(), 1u);
}

TEST_F(SocialNetworkSelectionTest, ACancelledConnectionIsSilentAndAnotherFailureNamesTheNetwork) {
    auto list = open({"xing", "tw"});
    ASSERT_TRUE(driver.tap("Xing"));
    driver.wait(1);
    // This closes the badge form, not the list: the row below goes back to its plain title and the
    // table is unlocked.
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(cell(*list, 0)->textLabel().text(), "Xing");
    EXPECT_FALSE(cell(*list, 0)->accessoryView());
    EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
    EXPECT_FALSE(list->selectedItem());

    // This configuration names no Twitter host: the request for a token fails.
    ASSERT_TRUE(driver.tap("Twitter"));
    ASSERT_TRUE(runUntil([] { return !shownAlerts().empty(); }));
    // The alert is read as title, bar, message, so the leading bar stands for an empty title.
    EXPECT_EQ(takeAlert(), "|" + fnd::localizedFormat("social_connect_failed", "Twitter"));
    EXPECT_EQ(cell(*list, 1)->textLabel().text(), "Twitter");
    EXPECT_FALSE(list->selectedItem());
    EXPECT_TRUE(nav->presentedViewController());
    EXPECT_TRUE(delegate->chosen.empty());
}

TEST_F(SocialNetworkSelectionTest, LoggingOutAsksFirstAndDropsTheNetworkingRecordOfItsOwnNetworkOnly) {
    // A round pairs the network named in the stored record with the answer to the question.
    // Cancelling keeps both record and log-in; confirming logs out, but drops the record just when
    // it names Xing: with "fb" stored, the record stays.
    struct Case {
        const char* recordNetwork;
        bool confirm;
        bool recordKept;
        bool loggedOut;
    };
    const Case cases[] = {
        {"xing", false, true, false},
        {"xing", true, false, true},
        {"fb", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recordNetwork) + (c.confirm ? " confirmed" : " cancelled"));
        // Staged anew in each round, because a confirmed log-out removes the profile.
        connectXingEarlier();
        storeNetworkingIdentity(c.recordNetwork);
        auto list = open({"xing"});
        ASSERT_TRUE(driver.tap("log out"));
        driver.wait(1);
        auto alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), fnd::localizedFormat("social_logout_question", "Xing"));
        ASSERT_TRUE(driver.tap(c.confirm ? "OK" : "Cancel"));
        driver.wait(1);
        EXPECT_EQ(fnd::UserDefaults::standard().dataForKey(HVNetworkingIdentityKey).empty(), !c.recordKept);
        EXPECT_EQ(HVXingId().userInfo().isNull(), c.loggedOut);
        EXPECT_EQ(cell(*list, 0)->textLabel().text(), c.loggedOut ? "Xing" : "Ada King");
        // The button at the end of the row goes away together with the log-in, so a logged-out row
        // has no accessory.
        EXPECT_EQ(cell(*list, 0)->accessoryView() == nullptr, c.loggedOut);
        EXPECT_TRUE(server->requests().empty());
        // Closes this round's list without animation, so that the next round can present its own
        // on the same root.
        nav->dismissViewController(false);
        driver.settle();
        forgetIdentities();
    }
}

TEST_F(SocialNetworkSelectionTest, TheHelpRowIsInert) {
    auto list = open({"guest"}, "Connect to find the people you met.");
    ASSERT_TRUE(driver.tap("Connect to find the people you met."));
    driver.wait(1);
    EXPECT_TRUE(nav->presentedViewController());
    EXPECT_FALSE(list->selectedItem());
    // The list still works after the tap on the help row, and the count below shows that the help
    // row itself was not reported.
    ASSERT_TRUE(driver.tap("Guest"));
    driver.wait(1);
    ASSERT_EQ(delegate->chosen.size(), 1u);
}
