/*
 * Drives the text composer with simulated typing, taps and keyboard notifications, and checks its
 * count, its buttons, its layout and what its delegate hears. The fixture fills a request, has the
 * screen registry make a composer from it and presents that on the root controller; the tests then
 * read the live views and the recorded calls. The accounts screens are registered in SetUp, before
 * the first composer is asked for.
 */
#include "Base/UI/HVMainView.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVTextEditViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/TextView.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// Both callbacks write into one list, so a test can check their order as well as their content.
// The "text " prefix keeps a confirmed text apart from a cancellation, even if the text itself
// were "cancel".
struct RecordingComposerDelegate : HVTextEditViewControllerDelegate {
    std::vector<std::string> calls;
    void didValidateText(ui::ViewController&, const std::string& text) override { calls.push_back("text " + text); }
    void textEditViewControllerCanceled(ui::ViewController&) override { calls.push_back("cancel"); }
};

class ShareComposerTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        delegate = std::make_shared<RecordingComposerDelegate>();
    }
    // Presents the composer as a card does, through the maker the module installs.
    std::shared_ptr<HVTextEditViewController> open(std::string text, std::size_t limit,
                                                   std::string button = "Send") {
        return openFor(delegate, std::move(text), limit, std::move(button));
    }
    std::shared_ptr<HVTextEditViewController> openFor(const std::shared_ptr<HVTextEditViewControllerDelegate>& listener,
                                                      std::string text, std::size_t limit, std::string button) {
        HVTextEditRequest request;
        request.rightButtonTitle = std::move(button);
        request.maxCharCount = limit;
        request.text = std::move(text);
        request.delegate = listener;
        auto composer =
            std::dynamic_pointer_cast<HVTextEditViewController>(registry->make<HVTextEditSlot>(request));
        // The cast gives null when the maker answers nothing or another class. This check records
        // the failure but goes on, so callers still assert the returned pointer.
        EXPECT_TRUE(composer);
        root->presentModal(composer);
        driver.wait(1);
        return composer;
    }
    // Empty when the bar has no colour attribute and also when the attribute holds a value of
    // another type, so neither case can be taken for red.
    std::optional<gfx::Color> titleColor(HVTextEditViewController& composer) {
        auto& attributes = composer.navigationController()->navigationBar().titleTextAttributes();
        auto found = attributes.find(gfx::attr::ForegroundColor);
        if (found == attributes.end())
            return std::nullopt;
        auto* colour = std::get_if<gfx::Color>(&found->second);
        return colour ? std::optional(*colour) : std::nullopt;
    }
    // Margins instead of exact values: (1, 0, 0) passes, while white fails on its green and blue
    // parts. A missing colour counts as not red.
    static bool isRed(const std::optional<gfx::Color>& c) {
        return c && c->component(0) > 0.9 && c->component(1) < 0.3 && c->component(2) < 0.3;
    }

    std::shared_ptr<RecordingComposerDelegate> delegate;
};

} // namespace

TEST_F(ShareComposerTest, TheCountFollowsTheTextInUtf16UnitsAndTurnsRedOverTheLimit) {
    auto composer = open(std::string(140, 'a'), 140);
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->textView()->isFirstResponder());
    // Exactly at the limit is still allowed: 140 of 140 keeps the button on and the title in its
    // usual colour.
    EXPECT_EQ(composer->title(), "140");
    EXPECT_TRUE(composer->doneButton()->isEnabled());
    EXPECT_FALSE(isRed(titleColor(*composer)));

    driver.type("b");
    EXPECT_EQ(composer->title(), "141");
    EXPECT_FALSE(composer->doneButton()->isEnabled());
    EXPECT_TRUE(isRed(titleColor(*composer)));
    driver.type("\b");
    EXPECT_EQ(composer->title(), "140");
    EXPECT_TRUE(composer->doneButton()->isEnabled());
    EXPECT_FALSE(isRed(titleColor(*composer)));

    // One emoji is two UTF-16 units.
    driver.type("\b\U0001F600");
    // The backspace leaves 139 letters and the emoji adds two units, which makes 141. Counted in
    // code points it would be 140 and the button would stay on.
    EXPECT_EQ(composer->title(), "141");
    EXPECT_FALSE(composer->doneButton()->isEnabled());
}

TEST_F(ShareComposerTest, ATextAlreadyOverTheLimitOpensRedAndCannotBeConfirmed) {
    auto composer = open("#Sarvik Makers Fair: the robotics hall is worth the trip", 20);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->title(), "56");
    EXPECT_FALSE(composer->doneButton()->isEnabled());
    // Nothing has been typed yet, so the colour has to be set when the composer opens and not just
    // on an edit.
    EXPECT_TRUE(isRed(titleColor(*composer)));
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Accounts/golden", "AccountsGoldenTest",
                                    "composer-over-limit"));
}

TEST_F(ShareComposerTest, WithoutALimitTheTitleStaysAndConfirmIsAlwaysOn) {
    // A limit of 0 means no limit: read as a number, it would put these 2000 letters over it. The
    // empty button title makes the composer fall back to the system Done item, checked below.
    auto composer = open(std::string(2000, 'a'), 0, "");
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->title(), "");
    EXPECT_TRUE(composer->doneButton()->isEnabled());
    EXPECT_EQ(composer->doneButton()->systemItem(), ui::BarButtonSystemItem::Done);
    driver.type("more");
    EXPECT_EQ(composer->title(), "");
    EXPECT_TRUE(composer->doneButton()->isEnabled());
}

TEST_F(ShareComposerTest, ConfirmHandsOverTheEditedTextAndCancelSaysSo) {
    auto composer = open("Hello", 140);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->doneButton()->title(), "Send");
    // Typing needs no tap first because the text view already has the focus, and it goes on at the
    // end of "Hello".
    driver.type(" fair");
    ASSERT_TRUE(driver.tap("Send"));
    driver.wait(1);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"text Hello fair"});
    // The pointer held here keeps the composer alive after it has closed, so its text can still be
    // read.
    EXPECT_EQ(composer->text(), "Hello fair");
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    open("Hello", 140);
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);
    // The same delegate served both composers, so the first confirmation is still in the list. The
    // extra parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"text Hello fair", "cancel"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ShareComposerTest, WithoutADelegateOrItsCallbacksBothButtonsStillClose) {
    const auto silent = std::make_shared<HVTextEditViewControllerDelegate>(); // answers neither
    for (const auto& listener : {std::shared_ptr<HVTextEditViewControllerDelegate>(), silent})
        for (const char* button : {"Send", "Cancel"}) {
            SCOPED_TRACE(std::string(button) + (listener ? " with a silent delegate" : " without a delegate"));
            // Four rounds in all, two listeners by two buttons. A new composer is opened in each
            // because the tap closes the one before.
            ASSERT_TRUE(openFor(listener, "Hello", 140, "Send"));
            ASSERT_TRUE(driver.tap(button));
            driver.wait(1);
            EXPECT_EQ(nav->presentedViewController(), nullptr);
        }
}

TEST_F(ShareComposerTest, TheTextFollowsTheKeyboardWithTheCurveItsNotificationCarries) {
    auto composer = open("Hello", 140);
    auto editor = composer->textView();
    ASSERT_TRUE(editor);
    auto content = composer->mainView()->contentView();
    // A keyboard whose top comes up to the middle of the screen, over one second.
    const gfx::Rect screen = ui::Screen::main().bounds();
    const gfx::Rect keyboard{0, screen.height() / 2, screen.width(), screen.height() / 2};
    struct Case {
        int curve;
        // Linear movement is 0.25 done at that moment, hence 0.22 to 0.28. Ease-in has to stay at
        // 0.15 or below and ease-out has to reach 0.32, so these three windows do not overlap.
        double low, high; // the share of the way done after a quarter of the time
    };
    // Linear, ease-in (slow start), ease-out (fast start), and the keyboard's own curve (an ease in and out).
    for (Case c : {Case{3, 0.22, 0.28}, Case{1, 0.0, 0.15}, Case{2, 0.32, 0.6}, Case{7, 0.0, 0.2}}) {
        SCOPED_TRACE(c.curve);
        // Back to the full height first, at once.
        fnd::NotificationCenter::defaultCenter().post(
            ui::KeyboardWillHideNotification, nullptr,
            fnd::Value::dictionary(
                {{ui::KeyboardAnimationDurationUserInfoKey, 0.0},
                 {ui::KeyboardFrameEndUserInfoKey, ui::rectValue(keyboard.offsetBy(0, 1000))}}));
        driver.settle();
        const double start = editor->frame().height();
        fnd::NotificationCenter::defaultCenter().post(
            ui::KeyboardWillShowNotification, nullptr,
            fnd::Value::dictionary({{ui::KeyboardAnimationDurationUserInfoKey, 1.0},
                                    {ui::KeyboardAnimationCurveUserInfoKey, c.curve},
                                    {ui::KeyboardFrameEndUserInfoKey, ui::rectValue(keyboard)}}));
        // The frame takes its final value as soon as the notification is handled; the movement on
        // screen is read from presentationFrame instead.
        const double end = editor->frame().height();
        // Demands a real change of height, which also keeps the division below away from zero.
        ASSERT_LT(end, start - 50);
        // The keyboard's rectangle is in screen coordinates, so it is converted into the content
        // view's before the two edges are compared.
        EXPECT_DOUBLE_EQ(editor->frame().maxY(), content->convertRectFrom(keyboard, nullptr).minY());
        driver.wait(0.25);
        // From 400 down to 200, a height of 350 on screen gives (400 - 350) / (400 - 200) = 0.25.
        double done = (start - editor->presentationFrame().height()) / (start - end);
        EXPECT_GE(done, c.low);
        EXPECT_LE(done, c.high);
        // Lets the rest of the one-second animation run out before the next curve is tried.
        driver.wait(1);
    }
}
