/*
 * Drives the visitor's own card screen from the networking menu to its outputs: the bar code, the
 * mail, the text message and the social post. The tests share the root, navigation controller and
 * driver of CardsTest, and wait after a tap so that transitions and alerts have come before they
 * look. A test that opens the card screen must first store a valid card, because without one the
 * menu entry asks how to identify instead of showing the home. Codes are checked by decoding the
 * picture as well as by reading the text.
 */
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Base/UI/HVSocialSharing.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Modules/Networking/HVMeCardViewController.h"
#include "Modules/Networking/HVNetworkingViewController.h"
#include "Platform/Device/CameraFrame.h"
#include "Platform/Device/MessageComposer.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/MessageComposeViewController.h"
#include "Platform/UI/NavigationBar.h"
#include "tests/Modules/Networking/CardsTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// An identity that records what it is asked to post.
class PostingNetwork : public HVSocialNetworkId {
public:
    std::string type() const override { return "fb"; }
    // Comes back as maxCharCount in the editor request of the sharing test, which shows that the
    // limit is taken from the chosen identity.
    std::size_t maxMessageCharCount() const override { return 1000; }
    // Records the text before reporting, so a refused message is in the list too. The handler runs
    // before this call returns, with whatever failure holds at that moment.
    void sendMessage(const std::string& text, gfx::ImagePtr, CompletionHandler handler) override {
        posted.push_back(text);
        if (handler)
            handler(failure);
    }
    std::vector<std::string> posted;
    // Empty reports success. A test that wants a refusal must set it before the message is sent.
    std::optional<HVError> failure;
};

class PostingNetworkItem : public HVSocialNetworkItem {
public:
    // The base is initialised before the member, so it receives the pointer while it is still set,
    // and only then is it moved into network_.
    explicit PostingNetworkItem(std::shared_ptr<PostingNetwork> network)
        : HVSocialNetworkItem("fb", network), network_(std::move(network)) {}

private:
    std::shared_ptr<PostingNetwork> network_;
};

// Reads the code back as a camera would. A missing or unreadable picture gives a marker text
// instead of stopping, so the caller's comparison fails with a message that tells which of the two
// happened.
std::string decodedCode(const gfx::ImagePtr& image) {
    if (!image)
        return "(no image)";
    auto result = device::decodeBarcode(*device::CameraFrame::fromImage(*image));
    return result ? result->text : "(unreadable)";
}

class MyCardTest : public CardsTest {
protected:
    // The setting is static and would outlast the test that enables it, while the mail test relies
    // on text messages being off.
    void TearDown() override {
        device::MessageComposer::setCanSendTextSetting(std::nullopt);
        CardsTest::TearDown();
    }
    // The menu's entry with a valid card, then the home's business card entry.
    std::shared_ptr<HVMeCardViewController> openMyCard() {
        // Only EXPECT checks are used here, since the ASSERT macros need a function returning
        // void. If another screen is on top the cast gives null, which the callers must check
        // before using the result.
        EXPECT_TRUE(root->performOperation("goToNetworking"));
        driver.wait(1);
        EXPECT_TRUE(std::dynamic_pointer_cast<HVNetworkingViewController>(nav->topViewController()));
        EXPECT_TRUE(driver.tap("Business card")) << driver.dumpTree();
        driver.wait(1);
        return std::dynamic_pointer_cast<HVMeCardViewController>(nav->topViewController());
    }
    // Goes through the options panel with a real tap, as a visitor would. A failed ASSERT leaves
    // only this helper, and the test body goes on, so callers check afterwards that the expected
    // screen came.
    void chooseOption(HVMeCardViewController& screen, const std::shared_ptr<HVOption>& option) {
        ASSERT_TRUE(option);
        screen.options.toggleOptionsPanel();
        driver.wait(0.5);
        auto panel = screen.currentOptionsViewController();
        ASSERT_TRUE(panel);
        auto entry = panel->cellForEventOption(option.get());
        ASSERT_TRUE(entry);
        driver.tap(driver.screenCenter(*entry));
        driver.wait(1);
    }
    // Returns the whole text of each file in the outbox. With the error code overload a directory
    // that doesn't exist yields an empty list instead of an exception. The iteration order is
    // unspecified, so a comparison of several messages would need sorting first.
    std::vector<std::string> outbox() const {
        std::vector<std::string> messages;
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(device::MessageComposer::outboxDirectory(), code)) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            messages.push_back(text.str());
        }
        return messages;
    }
};

} // namespace

TEST_F(MyCardTest, TheMenuEntryAsksHowToIdentifyThenTheCardFormLeadsToTheNetworkingHome) {
    // Drops what was recorded before, so that the check below sees the statistics of this menu
    // entry alone.
    services->take();
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat NTWG"});
    // The demo visitor has no badge and is not signed in: the connection types of the module.
    EXPECT_TRUE(driver.find("How do you want to connect?"));
    EXPECT_TRUE(driver.find("Guest"));
    ASSERT_TRUE(driver.tap("My card"));
    driver.wait(1);
    auto form = cardForm();
    ASSERT_TRUE(form);
    // The fields are filled through the form's model, not by typing; submitting is what makes the
    // card valid.
    form->meCardForm()->firstName = "Ada";
    form->meCardForm()->lastName = "Lovelace";
    form->meCardForm()->email = "ada@example.org";
    submitAndWait();
    EXPECT_FALSE(cardForm());
    auto home = std::dynamic_pointer_cast<HVNetworkingViewController>(nav->topViewController());
    ASSERT_TRUE(home);
    EXPECT_TRUE(driver.find("Business card"));
    EXPECT_TRUE(driver.find("Encounters"));

    // Now that the card is valid, the entry goes straight to the home.
    nav->popToRootViewController(false);
    driver.wait(1);
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVNetworkingViewController>(nav->topViewController()));
    // No identification list is presented this time.
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(MyCardTest, TheCodeHoldsTheCardAndFollowsAChangeMadeInTheForm) {
    auto card = storeMyCard("Ada", "Lovelace", "ada@example.org");
    auto screen = openMyCard();
    ASSERT_TRUE(screen && screen->barCodeView());
    // The N line puts the last name first and keeps the separators of its empty parts. The company
    // isn't set yet, so there is no ORG line at all.
    const std::string expected = "BEGIN:VCARD\nVERSION:3.0\nN:Lovelace;Ada;;;\n"
                                 "EMAIL;TYPE=PREF,INTERNET:ada@example.org\nEND:VCARD";
    EXPECT_EQ(screen->barCodeView()->text(), expected);
    // Text and picture are checked separately, because the view could hold the right text and
    // still show an older picture.
    EXPECT_EQ(decodedCode(screen->barCodeView()->image()), expected);
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden", "MyCardGoldenTest",
                                    "my-card"));

    ASSERT_TRUE(driver.tap("Modify"));
    driver.wait(1);
    auto form = cardForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Modify");
    // The semicolon is deliberate: vCard uses it to separate parts, so it must be escaped.
    // "Analytical; Engines" becomes "Analytical\; Engines" in the code, written with a doubled
    // backslash in the literal below.
    form->meCardForm()->company = "Analytical; Engines";
    submitAndWait();
    EXPECT_FALSE(cardForm());
    // The same screen object is on top again, so it had to refresh its code in place rather than
    // be built anew.
    EXPECT_EQ(nav->topViewController(), screen);
    const std::string changed = "BEGIN:VCARD\nVERSION:3.0\nN:Lovelace;Ada;;;\nORG:Analytical\\; Engines\n"
                                "EMAIL;TYPE=PREF,INTERNET:ada@example.org\nEND:VCARD";
    EXPECT_EQ(screen->barCodeView()->text(), changed);
    EXPECT_EQ(decodedCode(screen->barCodeView()->image()), changed);
    // The escaping belongs to the code only; the stored card keeps the text as it was entered.
    EXPECT_EQ(card->company(), "Analytical; Engines");

    nav->popViewController(false);
    driver.wait(1);
    // The toolbar is shown for the card screen and must be hidden again once it is left.
    EXPECT_TRUE(nav->isToolbarHidden());
}

TEST_F(MyCardTest, TheMailCarriesTheCodeAsAPictureAndItsResultIsTold) {
    storeMyCard("Ada", "Lovelace", "ada@example.org");
    auto screen = openMyCard();
    ASSERT_TRUE(screen && screen->sendEmailOption());
    EXPECT_FALSE(screen->sendMessageOption()); // text messages are off unless enabled
    struct Case {
        const char* name;
        bool accepted;
        const char* button;
        const char* alert;
    };
    const Case cases[] = {
        {"sent", true, "Send", "|Your e-mail has been sent."},
        {"cancelled", true, "Cancel", ""},
    };
    // Both cases run on the same screen, so each must end with the composer gone and its alert
    // answered before the next opens the options panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mailAccepted = c.accepted;
        chooseOption(*screen, screen->sendEmailOption());
        auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(nav->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->messageBody(), "Here is my contact card.");
        EXPECT_EQ(composer->subject(), "");
        EXPECT_EQ(composer->recipient(), "");
        composer->setToRecipient("friend@example.org");
        ASSERT_TRUE(driver.tap(c.button));
        driver.wait(1);
        // A written message asks whether to keep its draft.
        if (std::string(c.button) == "Cancel") {
            ASSERT_TRUE(driver.tap("Delete Draft"));
            driver.wait(1);
        }
        EXPECT_FALSE(nav->presentedViewController());
        // Cancelling is silent: only a sent mail is followed by an alert, and only then is there
        // one to answer.
        EXPECT_EQ(alertLine(), c.alert);
        if (*c.alert)
            answer("OK");
    }
    // The composer was opened twice, but the cancelled mail must not have gone out.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, "friend@example.org");
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    const auto& picture = mails[0].attachments[0];
    EXPECT_EQ(picture.fileName, "qr_code.png");
    EXPECT_EQ(picture.mimeType, "image/png");
    // The attached PNG is decoded to an image and then read as a code, which proves that the
    // picture survives the encoding and holds the same card as the screen.
    EXPECT_EQ(decodedCode(gfx::Image::decode(picture.data)), screen->barCodeView()->text());
}

TEST_F(MyCardTest, TheTextMessageHoldsTheCardsLinesWhenTextMessagesAreEnabled) {
    // Enabled before the screen opens; the mail test shows that the option is absent otherwise.
    device::MessageComposer::setCanSendTextSetting(true);
    // Messages left by an earlier run would upset the exact comparison and the count below.
    std::filesystem::remove_all(device::MessageComposer::outboxDirectory());
    auto card = storeMyCard("Ada", "Lovelace", "ada@example.org");
    auto screen = openMyCard();
    ASSERT_TRUE(screen && screen->sendMessageOption());
    chooseOption(*screen, screen->sendMessageOption());
    auto composer = std::dynamic_pointer_cast<ui::MessageComposeViewController>(nav->presentedViewController());
    ASSERT_TRUE(composer);
    // The message is plain lines, the full name and then the e-mail, not the vCard text of the
    // code.
    EXPECT_EQ(composer->body(), "Ada Lovelace\nada@example.org");
    EXPECT_EQ(composer->recipient(), "");
    composer->setRecipient("+32 470 00 00 00");
    ASSERT_TRUE(driver.tap("Send"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Your message has been sent.");
    answer("OK");
    EXPECT_EQ(outbox(), std::vector<std::string>{"To: +32 470 00 00 00\n\nAda Lovelace\nada@example.org"});

    chooseOption(*screen, screen->sendMessageOption());
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "");
    // The count is still one from the sending above, so the cancelled message wrote no file.
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(MyCardTest, SharingGoesThroughTheChosenIdentityAndACancelledComposerPostsNothing) {
    storeMyCard("Ada", "Lovelace", "ada@example.org");
    auto screen = openMyCard();
    ASSERT_TRUE(screen);
    std::vector<HVTextEditRequest> composers;
    // Takes the place of the text editor: it keeps the request and returns a bare controller, so
    // the test itself must report the editor's outcome to the screen. The lambda refers to a local
    // vector and must not be called after the test body ends.
    registry->install<HVTextEditSlot>([&composers](const HVTextEditRequest& request) {
        composers.push_back(request);
        return std::make_shared<HVViewController>();
    });
    chooseOption(*screen, screen->shareOption());
    // The identity list of the accounts module, with Facebook alone.
    auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
    ASSERT_TRUE(stack);
    auto list = std::dynamic_pointer_cast<HVSelectionViewController>(stack->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<HVSocialNetworkItem>(list->items[0])->name(), "fb");

    auto network = std::make_shared<PostingNetwork>();
    // Calls the list's delegate method directly with an item of the test's own, because the listed
    // "fb" item would not lead to an identity whose posts can be observed.
    screen->selectionViewControllerDidSelectItem(*list, std::make_shared<PostingNetworkItem>(network));
    driver.wait(1);
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0].text, "Here is my contact card.");
    EXPECT_EQ(composers[0].maxCharCount, 1000u);
    EXPECT_EQ(composers[0].rightButtonTitle, "Send");
    EXPECT_EQ(screen->socialNetworkId(), network);
    HVViewController editor;
    // Cancelling must drop the chosen identity as well as post nothing.
    screen->textEditViewControllerCanceled(editor);
    EXPECT_FALSE(screen->socialNetworkId());
    EXPECT_TRUE(network->posted.empty());

    // The identity has to be chosen again, as the cancellation above cleared it.
    screen->selectionViewControllerDidSelectItem(*list, std::make_shared<PostingNetworkItem>(network));
    network->failure = HVError("social", 1, "refused");
    screen->didValidateText(editor, "Scan my card!");
    driver.wait(1);
    // The text given by the editor is posted, not the default "Here is my contact card." that it
    // was opened with.
    EXPECT_EQ(network->posted, std::vector<std::string>{"Scan my card!"});
    EXPECT_EQ(alertLine(), "|" + fnd::localizedString("social_send_failed"));
    // The identity is let go after a refused post too, so another attempt starts from a new
    // choice.
    EXPECT_FALSE(screen->socialNetworkId());
}
