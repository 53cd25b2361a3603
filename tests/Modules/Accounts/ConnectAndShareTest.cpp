/*
 * Drives the network list and the text composer from tap to post. Tapping a row runs the log-in
 * page, the list's delegate receives the connected item, and that item's identity then sends the
 * text the composer confirms. ChosenItem and Sender carry the result from one screen to the next,
 * and the chosen item is read after the list has been closed. The second test covers the two ways
 * out of the log-in page that connect nothing.
 */
#include "Base/UI/HVSocialNetworkItem.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVSocialNetworkSelectionViewController.h"
#include "Modules/Accounts/HVTextEditViewController.h"
#include "tests/Modules/Accounts/SocialNetworkTestSupport.h"

namespace {

struct ChosenItem : HVSelectionViewControllerDelegate {
    std::shared_ptr<HVSocialNetworkItem> item;
    void selectionViewControllerDidSelectItem(HVSelectionViewController&,
                                              const std::shared_ptr<HVSelectableItem>& chosen) override {
        // An item of another class casts to null, so the later check on item catches a wrong type
        // as well as a call that never came.
        item = std::dynamic_pointer_cast<HVSocialNetworkItem>(chosen);
    }
};

// Sends the confirmed text through the identity, as a card's share action does.
struct Sender : HVTextEditViewControllerDelegate {
    // Set before the composer opens, because didValidateText dereferences it directly.
    std::shared_ptr<HVSocialNetworkId> identity;
    Answer answer;
    void didValidateText(ui::ViewController&, const std::string& text) override {
        identity->sendMessage(text, nullptr, answer.handler());
    }
};

class ConnectAndShareTest : public SocialNetworkTest {
protected:
    void SetUp() override {
        SocialNetworkTest::SetUp();
        registerAccountsScreens(*registry);
    }
};

} // namespace

TEST_F(ConnectAndShareTest, TheListConnectsEachNetworkAndTheComposerPostsThroughIt) {
    struct Case {
        const char* type;
        const char* title;
    };
    for (const Case c : {Case{"tw", "Twitter"}, Case{"ln", "LinkedIn"}, Case{"fb", "Facebook"}}) {
        SCOPED_TRACE(c.title);
        // Held by this local for the whole pass, so the delegate stays alive however the request
        // stores it.
        auto chosen = std::make_shared<ChosenItem>();
        HVSocialNetworkSelectionRequest request;
        request.title = "Share";
        // The network comes first because its cell is read at row 0 below.
        request.types = {c.type, "guest"};
        request.delegate = chosen;
        auto list = std::dynamic_pointer_cast<HVSocialNetworkSelectionViewController>(
            registry->make<HVSocialNetworkSelectionSlot>(request));
        ASSERT_TRUE(list);
        root->presentModal(list);
        driver.wait(1);
        ASSERT_TRUE(driver.tap(c.title));
        ASSERT_TRUE(allow());
        // The table takes touches again once the log-in has ended, which makes this flag the
        // signal to wait for.
        ASSERT_TRUE(runUntil([&] { return list->tableView()->isUserInteractionEnabled(); }));
        driver.wait(1);
        EXPECT_TRUE(shownAlerts().empty());
        // Connected: the row names the user and the list stays until it is closed.
        EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 0})->textLabel().text(), "Ada King");
        ASSERT_TRUE(nav->presentedViewController());
        nav->dismissViewController(false);
        driver.settle();
        ASSERT_TRUE(chosen->item && chosen->item->socialNetworkId());

        auto sender = std::make_shared<Sender>();
        sender->identity = chosen->item->socialNetworkId();
        HVTextEditRequest compose;
        compose.rightButtonTitle = "Send";
        // The limit depends on the network; the 17 characters sent here fit the smallest,
        // Twitter's 140.
        compose.maxCharCount = sender->identity->maxMessageCharCount();
        compose.text = "Booth 12";
        compose.delegate = sender;
        auto composer = registry->make<HVTextEditSlot>(compose);
        ASSERT_TRUE(composer);
        root->presentModal(composer);
        driver.wait(1);
        // Typed after the preset text, giving "Booth 12 & <more>". The characters & and < have to
        // be escaped in XML, so they show whether each network's body is encoded properly.
        driver.type(" & <more>");
        ASSERT_TRUE(driver.tap("Send"));
        ASSERT_TRUE(runUntil([&] { return sender->answer.came(); }));
        EXPECT_TRUE(sender->answer.succeeded());
        driver.wait(1);
    }
    // Checked after the loop, so each network must hold exactly one post: a text sent twice, or
    // through the wrong identity, would change one of these counts.
    EXPECT_EQ(networks().tweets(), std::vector<std::string>{"Booth 12 & <more>"});
    ASSERT_EQ(networks().shares().size(), 1u);
    // The share is compared as the raw XML body, hence the escaped form; the other two networks
    // are compared by their decoded text.
    EXPECT_NE(networks().shares()[0].find("<comment>Booth 12 &amp; &lt;more&gt;</comment>"),
              std::string::npos);
    ASSERT_EQ(networks().graphPosts().size(), 1u);
    EXPECT_EQ(networks().graphPosts()[0].fields["message"], "Booth 12 & <more>");
    expectNoRefusal();
    expectNoSecretLogged();
}

TEST_F(ConnectAndShareTest, ClosingOrDenyingThePageLeavesTheRowSilently) {
    HVSocialNetworkSelectionRequest request;
    request.title = "Share";
    // The order fixes the row numbers used in the cases below.
    request.types = {"tw", "ln", "fb"};
    auto list = std::dynamic_pointer_cast<HVSocialNetworkSelectionViewController>(
        registry->make<HVSocialNetworkSelectionSlot>(request));
    ASSERT_TRUE(list);
    root->presentModal(list);
    driver.wait(1);
    struct Case {
        const char* title;
        int row;
        bool close; // else deny
    };
    // The three rows share one list, so each failed log-in must also leave the table usable for
    // the next tap.
    for (const Case c : {Case{"Twitter", 0, true}, Case{"LinkedIn", 1, false}, Case{"Facebook", 2, true}}) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(driver.tap(c.title));
        if (c.close) {
            // The overlay comes up some time after the tap, so there is nothing to close until it
            // exists.
            ASSERT_TRUE(runUntil([] { return HVAuthorizationOverlay::current() != nullptr; }));
            ASSERT_TRUE(closeOverlay());
        } else {
            ASSERT_TRUE(deny());
        }
        ASSERT_TRUE(runUntil([&] { return list->tableView()->isUserInteractionEnabled(); }));
        driver.wait(1);
        EXPECT_TRUE(shownAlerts().empty());
        // A connected row would show the user's name here; the network's own title means nothing
        // was taken over.
        EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, c.row})->textLabel().text(), c.title);
        EXPECT_FALSE(list->selectedItem());
    }
    expectNoRefusal();
}
