/*
 * Drives the attendee sign-in, sign-up and profile screens with simulated taps and typing, and
 * compares what the user sees with what the test server received. The fixture puts a plain root
 * screen under a navigation controller, and the sign-in is presented over that root, so the root's
 * presented controller tells whether the form is up. The two result blocks write into one Outcome,
 * which stays empty until the flow ends. Most tests open the form themselves, while two let a
 * request without a token bring it up and then retry. A server fault has to be added before the
 * submit it is meant to hit.
 */
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAttendeeForms.h"
#include "Modules/Accounts/HVAttendeeProfileViewController.h"
#include "Modules/Accounts/HVAttendeeSignInViewController.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "tests/Base/Network/AttendeeTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

using eventserver::Fault;

// What the blocks of a sign-in heard.
struct Outcome {
    // One entry for each call of the success block, with the access token first and the refresh
    // token second.
    std::vector<std::pair<std::string, std::string>> tokens;
    // The entries are optional because the failure block may be called without an error; such a
    // call still adds an entry and so is still counted.
    std::vector<std::optional<HVError>> errors;
    // Sums both lists, so waiting for more than 0 ends on success and on failure alike, and 0
    // proves that neither block was called.
    size_t calls() const { return tokens.size() + errors.size(); }
};

class AttendeeSignInTest : public AttendeeTest {
protected:
    // The root goes into the window before any test opens the sign-in, because signInShown asks
    // this very controller what it presents.
    void SetUp() override {
        AttendeeTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        root->setTitle("Home");
        navigation = std::make_shared<ui::NavigationController>(root);
        ui::ViewController::setRootViewController(driver.mainWindow(), navigation);
        driver.settle();
    }

    void openSignIn() {
        // Both blocks write through the fixture, so after a test resets outcome, a second opening
        // records into the fresh one.
        HVAttendeeSignInViewController::signInWithSuccess(
            [this](const std::string& access, const std::string& refresh) {
                outcome.tokens.emplace_back(access, refresh);
            },
            [this](const std::optional<HVError>& error) { outcome.errors.push_back(error); });
        driver.settle();
        // A failed assertion in a helper leaves only the helper; the calling test carries on with
        // the failure recorded.
        ASSERT_TRUE(signInShown());
    }

    // The sign-in is presented over the visible screen of the root navigation.
    bool signInShown() const { return root->presentedViewController() != nullptr; }

    // Types into the text field of the row with that title.
    void fill(const std::string& title, const std::string& text) { fillField(driver, title, text); }

    // Taps Submit and lets the answer arrive.
    void submit() {
        ASSERT_TRUE(driver.tap("Submit"));
        driver.settle();
    }

    // The message of the visible alert, dismissed.
    std::string takeAlert() {
        // Without an alert the result is an empty string, so a comparison with the expected text
        // fails instead of the test crashing. The message is copied before OK dismisses the alert.
        auto shown = alert();
        if (!shown)
            return {};
        std::string message = shown->message();
        driver.tap("OK");
        driver.settle();
        return message;
    }

    // Settles the screens on each poll, so that answers reach the controllers before the condition
    // is tested. The extra wait lets a dismissal that follows the answer finish, so signInShown
    // can be checked right afterwards. It returns false if the condition never came true.
    bool answered(const std::function<bool()>& done) {
        bool ok = runUntil([&] {
            driver.settle();
            return done();
        });
        driver.wait(1);
        return ok;
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    Outcome outcome;
};

} // namespace

// The same form is submitted twice: with both fields empty only the e-mail alert comes up, and
// once the e-mail is filled the password alert follows.
TEST_F(AttendeeSignInTest, TheSignInChecksTheEmailThenThePasswordBeforeSendingAnything) {
    openSignIn();
    submit();
    EXPECT_EQ(takeAlert(), "Please enter your e-mail address.");
    fill("Email", kEmail);
    submit();
    EXPECT_EQ(takeAlert(), "Please enter your password.");
    EXPECT_TRUE(server->requests("/auth/login").empty());
    EXPECT_TRUE(signInShown());
    EXPECT_EQ(outcome.calls(), 0u);
}

TEST_F(AttendeeSignInTest, TheLogInSendsTheDigestOfThePasswordWithTheClientAndDeviceAndHandsOverTheTokens) {
    openSignIn();
    fill("Email", kEmail);
    fill("Password", kPassword);
    submit();
    // Waits for either block, so a failed log-in is reported by the checks below rather than by a
    // timeout.
    ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
    auto sent = server->requests("/v1.1/auth/login");
    ASSERT_EQ(sent.size(), 1u);
    auto form = sent[0].formValues();
    EXPECT_EQ(form["grant_type"], "password");
    EXPECT_EQ(form["username"], kEmail);
    // The expected digest is written out, so it does not depend on the hashing code that the
    // screen uses; the sign-up test further down computes its own with sha1Hex.
    EXPECT_EQ(form["password"], "a9d6c8324dd7c13bf798e82164c14c0bfe27f39f");
    // Searches the raw body, so a plain password in a second field of the same name would be
    // noticed too. The digest itself cannot match, as it begins with "a99" and not "abc".
    EXPECT_EQ(sent[0].body.find("password=abc"), std::string::npos);
    EXPECT_EQ(form["eventId"], "42");
    EXPECT_EQ(form["type"], "mobile");
    EXPECT_EQ(sent[0].header("Authorization"), "Basic " + *config->authorization());
    EXPECT_EQ(sent[0].header("Api-Key"), config->apiKey4());

    ASSERT_EQ(outcome.tokens.size(), 1u);
    EXPECT_TRUE(outcome.errors.empty());
    // A reverse search that starts at position 0 can only match there, so this tests that the
    // token begins with "at+".
    EXPECT_EQ(outcome.tokens[0].first.rfind("at+", 0), 0u);
    EXPECT_FALSE(signInShown());
    // The screens keep nothing: storing is the caller's.
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
}

TEST_F(AttendeeSignInTest, ARefusedLogInSaysWhyAndLeavesTheFormUpWhileOtherFailuresCloseIt) {
    openSignIn();
    fill("Email", kEmail);
    fill("Password", "wrong");
    submit();
    // A refusal calls neither block, so the alert is what ends the wait.
    ASSERT_TRUE(answered([&] { return alert() != nullptr; }));
    EXPECT_EQ(takeAlert(), "The password is not correct.");
    EXPECT_TRUE(signInShown());
    EXPECT_EQ(outcome.calls(), 0u);

    // Corrected, the same form signs in.
    fill("Password", kPassword);
    submit();
    ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
    EXPECT_EQ(outcome.tokens.size(), 1u);
    EXPECT_FALSE(signInShown());

    // An answer that is neither tokens nor a refusal ends the sign-in with one error.
    Fault broken;
    // Added only now, so that the refused and the corrected log-in above get the server's real
    // answers.
    broken.kind = Fault::Kind::Status;
    broken.pathPrefix = "/v1.1/auth/login";
    broken.status = 500;
    broken.body = "{\"unexpected\":true}";
    server->addFault(broken);
    // The successful log-in above left one token pair behind, which would end the next wait at
    // once.
    outcome = {};
    openSignIn();
    fill("Email", kEmail);
    fill("Password", kPassword);
    submit();
    ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
    ASSERT_EQ(outcome.errors.size(), 1u);
    // The entry may be empty, so it is checked before the lines below read its code and
    // description.
    ASSERT_TRUE(outcome.errors[0]);
    EXPECT_EQ(outcome.errors[0]->code(), HVErrorCodeLocalFailure);
    // Only the start is compared, so the description may go on after the quoted body; the full
    // text is printed on failure.
    EXPECT_EQ(
        outcome.errors[0]->localizedDescription().rfind("Unable to parse renew JSON: {\"unexpected\"", 0), 0u)
        << outcome.errors[0]->localizedDescription();
    EXPECT_FALSE(signInShown());
}

TEST_F(AttendeeSignInTest, ClosingCallsNoBlockAndTheLogInInFlightStillAnswers) {
    Fault stall;
    // The stalled route keeps the log-in unanswered, so the form can be closed while the request
    // is under way.
    stall.kind = Fault::Kind::Stall;
    stall.pathPrefix = "/v1.1/auth/login";
    server->addFault(stall);
    openSignIn();
    fill("Email", kEmail);
    fill("Password", kPassword);
    submit();
    // The request must have reached the server before the form closes, otherwise the test would
    // not cover a log-in in flight.
    ASSERT_TRUE(runUntil([&] { return server->requests("/auth/login").size() == 1; }));
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(signInShown());
    EXPECT_EQ(outcome.calls(), 0u);

    // With the stall lifted, the log-in that outlived its form reports once, through the failure
    // block.
    server->clearFaults();
    ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
    EXPECT_EQ(outcome.errors.size(), 1u);
}

TEST_F(AttendeeSignInTest, ASecondSubmitKeepsOnlyTheNewestLogIn) {
    Fault stall;
    stall.kind = Fault::Kind::Stall;
    stall.pathPrefix = "/v1.1/auth/login";
    // Only the first log-in is held; the second submit passes the same route and gets its answer.
    stall.times = 1;
    server->addFault(stall);
    openSignIn();
    fill("Email", kEmail);
    fill("Password", kPassword);
    submit();
    ASSERT_TRUE(runUntil([&] { return server->requests("/auth/login").size() == 1; }));
    submit();
    ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
    server->clearFaults();
    // Gives the first log-in time to report before the counts are taken; without this, a late
    // second call would go unnoticed.
    ASSERT_TRUE(settled());
    driver.settle();
    // Both log-ins reached the server, yet only one result was handed over.
    EXPECT_EQ(server->requests("/auth/login").size(), 2u);
    EXPECT_EQ(outcome.tokens.size(), 1u);
    EXPECT_TRUE(outcome.errors.empty());
}

TEST_F(AttendeeSignInTest, TheSignUpChecksItsFieldsInOrder) {
    openSignIn();
    ASSERT_TRUE(driver.tap("Sign up"));
    driver.wait(1);
    // Filled fields keep their text, so each step repairs the previous complaint and uncovers the
    // next one. After "Ada" and "Lovelace", for example, the e-mail is the first field still
    // missing.
    struct Step {
        const char* field; // filled before the submit; null: none
        const char* text;
        const char* alert;
    };
    // The last step differs from the password only in case, "ABC" against "abc", which shows that
    // the comparison is case-sensitive.
    for (const Step& step :
         {Step{nullptr, "", "Please enter your first name."}, Step{"First name", "Ada", "Please enter your last name."},
          Step{"Last name", "Lovelace", "Please enter your e-mail address."},
          Step{"Email", "new@example.org", "Please enter your password."},
          Step{"Password", "abc", "Please enter your password again."},
          Step{"Confirm", "ABC", "Passwords do not match"}}) {
        SCOPED_TRACE(step.alert);
        if (step.field)
            fill(step.field, step.text);
        submit();
        EXPECT_EQ(takeAlert(), step.alert);
    }
    EXPECT_TRUE(server->requests("/auth/signup").empty());
    EXPECT_EQ(outcome.calls(), 0u);
}

TEST_F(AttendeeSignInTest, KnownSignUpRefusalsKeepTheScreenAndOthersCloseTheSignInOnce) {
    // Exactly one of alert and error is set in each case, and the loop chooses its checks by
    // whether alert is null.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* alert; // null: the sign-in closes with an error
        const char* error;
    };
    // Registers an account that is not confirmed yet, for the second case.
    server->attendees().addAccount("pending@example.org", "abc", false);
    // The body is valid JSON but an array, so no known refusal can be read from it. It applies
    // once, to the third case only.
    Fault array;
    array.pathPrefix = "/v1.1/auth/signup";
    array.status = 400;
    array.body = "[1]";
    array.times = 1;
    // The first case needs nothing arranged, because kEmail already has an account on the server.
    for (const Case& c :
         {Case{"user_exist", [] {},
               "This email address already exists. Please sign in or use another email address.", nullptr},
          Case{
              "email_not_confirmed", [] {},
              "This email address has not been confirmed yet. Please check your inbox for a validation link.",
              nullptr},
          Case{"array", [&] { server->addFault(array); }, nullptr,
               "Unable to parse sign up error JSON: [1]"}}) {
        SCOPED_TRACE(c.name);
        // Each case counts its own calls, so nothing may carry over from the one before.
        outcome = {};
        c.arrange();
        openSignIn();
        ASSERT_TRUE(driver.tap("Sign up"));
        driver.wait(1);
        fill("First name", "Ada");
        fill("Last name", "Lovelace");
        fill("Email", std::string(c.name) == "email_not_confirmed" ? "pending@example.org" : kEmail);
        fill("Password", "abc");
        fill("Confirm", "abc");
        submit();
        if (c.alert) {
            ASSERT_TRUE(answered([&] { return alert() != nullptr; }));
            EXPECT_EQ(takeAlert(), c.alert);
            EXPECT_TRUE(signInShown());
            EXPECT_EQ(outcome.calls(), 0u);
            // The form is still up after a known refusal and has to go before the next case opens
            // its own.
            ASSERT_TRUE(driver.tap("close"));
            driver.wait(1);
            EXPECT_FALSE(signInShown());
        } else {
            ASSERT_TRUE(answered([&] { return outcome.calls() > 0; }));
            EXPECT_FALSE(signInShown());
            ASSERT_EQ(outcome.errors.size(), 1u);
            EXPECT_EQ(outcome.errors[0]->code(), HVErrorCodeLocalFailure);
            EXPECT_EQ(outcome.errors[0]->localizedDescription(), c.error);
        }
        EXPECT_EQ(outcome.tokens.size(), 0u);
    }
}

TEST_F(AttendeeSignInTest, ARequestWithoutATokenSignsUpThroughTheScreensAndRetries) {
    // The registration is what lets a request without a token bring up the sign-in screen; the
    // registry lives until the test ends.
    HVScreenRegistry registry;
    registerAccountsScreens(registry);
    auto delegate = std::make_shared<RecordingAttendeeDelegate>();
    {
        // The test's reference to the runner ends with this block, so the request has to stay
        // alive by itself through the whole sign-up. The delegate is held outside.
        auto runner = HVAttendeeRequest::initWithRequest(protectedRequest());
        runner->setDelegate(delegate);
        runner->start();
    }
    ASSERT_TRUE(answered([&] { return signInShown(); }));
    ASSERT_TRUE(driver.tap("Sign up"));
    driver.wait(1);
    fill("First name", "Grace");
    fill("Last name", "Hopper");
    fill("Email", "grace@example.org");
    fill("Password", "cobol");
    fill("Confirm", "cobol");
    submit();
    ASSERT_TRUE(answered([&] { return delegate->callbacks() > 0; }));
    ASSERT_EQ(delegate->responses.size(), 1u);
    // The protected answer names the new account, so the retry was made with the token from this
    // sign-up.
    EXPECT_NE(delegate->responses[0].find("grace@example.org"), std::string::npos);
    EXPECT_FALSE(signInShown());
    auto signups = server->requests("/v1.1/auth/signup");
    ASSERT_EQ(signups.size(), 1u);
    auto form = signups[0].formValues();
    EXPECT_EQ(form["firstname"], "Grace");
    EXPECT_EQ(form["lastname"], "Hopper");
    EXPECT_EQ(form["password"], crypto::sha1Hex("cobol"));
    auto sent = server->requests(eventserver::AttendeeAPI::kProtectedPath);
    // The first request went out without a usable token and the second is the retry after the
    // sign-up.
    ASSERT_EQ(sent.size(), 2u);
    // An empty optional never equals a string, so this also shows that the access token was
    // stored.
    EXPECT_EQ(sent[1].queryValues()["access_token"], HVAttendeeRequest::accessToken());
    EXPECT_TRUE(HVAttendeeRequest::refreshToken());
}

TEST_F(AttendeeSignInTest, ARequestWithoutATokenLogsInThroughTheScreenAndRetriesOnce) {
    HVScreenRegistry registry;
    registerAccountsScreens(registry);
    auto delegate = std::make_shared<RecordingAttendeeDelegate>();
    auto runner = HVAttendeeRequest::initWithRequest(protectedRequest(true));
    runner->setDelegate(delegate);
    runner->start();
    // Drops the test's reference while the request waits for the sign-in, which must not cancel
    // it.
    runner.reset();
    ASSERT_TRUE(answered([&] { return signInShown(); }));
    fill("Email", kEmail);
    fill("Password", kPassword);
    submit();
    ASSERT_TRUE(answered([&] { return delegate->callbacks() > 0; }));
    ASSERT_EQ(delegate->responses.size(), 1u);
    // Two protected requests and one log-in: the retry happens once and no second log-in is
    // started.
    EXPECT_EQ(server->requests(eventserver::AttendeeAPI::kProtectedPath).size(), 2u);
    EXPECT_EQ(server->requests("/auth/login").size(), 1u);
    // Neither the stored tokens nor the password digest may appear in the captured log.
    for (const auto& secret : {*HVAttendeeRequest::accessToken(), *HVAttendeeRequest::refreshToken(),
                               std::string("a9d6c8324dd7c13bf798e82164c14c0bfe27f39f")})
        EXPECT_EQ(capturedLog().find(secret), std::string::npos);
}

TEST_F(AttendeeSignInTest, TheProfileSignsOut) {
    signInDirectly();
    // Presented over the root like the sign-in, so signInShown reports the profile here, and false
    // at the end means that it closed.
    root->presentViewController(HVModalNavigationController::make(HVAttendeeProfileViewController::make()),
                                false);
    driver.settle();
    ASSERT_TRUE(driver.tap("Sign out"));
    driver.wait(1);
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
    EXPECT_FALSE(HVAttendeeRequest::refreshToken());
    EXPECT_FALSE(signInShown());
}

TEST_F(AttendeeSignInTest, GoldenSignInAndSignUpOnAPhone) {
    openSignIn();
    // The presentation has to come to rest before the picture is compared; the same holds after
    // the switch to the sign-up.
    driver.wait(1);
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Accounts/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "AttendeeGoldenTest", "sign-in"));
    ASSERT_TRUE(driver.tap("Sign up"));
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "AttendeeGoldenTest", "sign-up"));
}
