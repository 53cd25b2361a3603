/*
 * Drives the visit account's log-in form: which form the gate opens, what it sends, and what is
 * stored, closed and reported afterwards. A test arranges the networking module and the account,
 * opens the form, fills it and submits, then compares the recorded request, the delegate's calls
 * and the account's state. The fixture seeds the server with one login and two badges. Because the
 * order of saving, closing and telling the delegate matters, watchTheSuccess has to be called
 * before the form is submitted.
 */
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAccountForm.h"
#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVSocialNetworkIds.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Popover.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"


namespace {

using eventserver::Fault;

// The user object sent back for a good login or visit badge. Its lists are comma-separated text:
// "2,5" becomes the two exhibitors that the login form's test counts.
const char* const kVisitor =
    R"({"tsu_timestamp":1780902000,"tsu_firstname":"Camille","tsu_lastname":"Moreau","tsu_ebadge":"1042",)"
    R"("tsu_bookmark":{"exhibitors":"2,5","products":"3"}})";

class VisitAccountLogInTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        server->visitAuth().addLogin("bookmark_tarn", "visitor", "s3cret pass", kVisitor);
        server->visitAuth().addBadge("badgev", "1042", kVisitor);
        // The same number under another driver, with a profile of names alone, so a test can tell
        // which driver answered.
        server->visitAuth().addBadge("xing", "1042", R"({"tsu_firstname":"Camille","tsu_lastname":"Moreau"})");
        gate = std::make_shared<RecordingGateDelegate>();
    }

    // Asks for the log-in as a screen with a pending action does, through the gate of Base/UI.
    std::shared_ptr<HVAuthenticationViewController> openGate() {
        // A refusal by the gate is recorded without stopping, so callers assert the returned form
        // before they use it.
        EXPECT_TRUE(showAuthenticationViewControllerWithDelegate(gate));
        driver.wait(1);
        return presented<HVAuthenticationViewController>();
    }
    // Offers the visit badge among the networking module's connection types (and the account reads its answer).
    void offerVisitBadge() {
        networkingModule->setConnectionTypes(fnd::Value::array({"fb", "badgev"}));
        account->setDriver(fnd::Value("badgev"));
    }
    // Taps the button row and waits for the answer: an alert, or the form gone.
    void submitAndWait(const std::string& button) {
        ASSERT_TRUE(driver.tap(button));
        EXPECT_TRUE(runUntil([&] { return !shownAlerts().empty() || !nav->presentedViewController(); }));
        driver.wait(1);
    }
    std::vector<std::string> loginBodies() {
        std::vector<std::string> bodies;
        for (const auto& request : server->requests("/api/auth/login"))
            bodies.push_back(request.body);
        return bodies;
    }
    // The one "auth/login" sent carries the version-3 device parameters and the form's own fields, nothing else.
    void expectLoginBody(const std::map<std::string, std::string>& own) {
        auto sent = server->requests("/api/auth/login");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Api-Key"), config->apiKey3());
        // The device parameters of the fixture's device and event.
        std::map<std::string, std::string> expected = {
            {"OS", "ios"},       {"OSVersion", "12"},       {"appVersion", "2.5"},
            {"country", "BE"},   {"idEvent", "42"},         {"idPhone", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
            {"lang", "fr"},      {"model", "Test Board"},   {"screen", "320x480"},
            {"timezone", "Etc/UTC"},
        };
        for (const auto& [key, value] : own)
            expected[key] = value;
        EXPECT_EQ(sent[0].formValues(), expected);
    }
    // Whether the form had gone and the store been saved when the delegate heard of the success.
    void watchTheSuccess() {
        gate->whenAuthenticated = [this] {
            // A form still in its closing animation counts as closed, since the delegate may be
            // told before the animation ends.
            closedBeforeTold = !nav->presentedViewController() || nav->presentedViewController()->isBeingDismissed();
            // Counts a save made since the last take, so a test has to discard earlier ones before
            // it submits.
            savedBeforeTold = !services->take("saveContext").empty();
        };
    }

    std::shared_ptr<RecordingGateDelegate> gate;
    // Both flags start false and are set in the delegate's callback alone, so a success that is
    // never reported fails these checks too.
    bool closedBeforeTold = false;
    bool savedBeforeTold = false;
};

} // namespace

TEST_F(VisitAccountLogInTest, TheGateChoosesTheBadgeFormOnlyWhenTheNetworkingModuleOffersTheVisitBadge) {
    struct Case {
        const char* name;
        // Run after the defaults have been put back, so a row states just its difference from a
        // module that offers card and guest.
        std::function<void()> arrange;
        bool badge;
    };
    const Case cases[] = {
        {"no networking module", [&] { networkingModule->setName(fnd::Value("networking-gone")); }, false},
        {"the visit badge among other types", [&] { offerVisitBadge(); }, true},
        // The demo event's case: the networking module offers neither; the login form asks all the same.
        {"card and guest only", [] {}, false},
        {"no connection type", [&] { networkingModule->setConnectionTypes(fnd::Value::array({})); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous row arranged. The account's driver is not put back: after the
        // second row it stays "badgev", and the later rows still expect the login form, so the
        // offered types decide.
        networkingModule->setName(fnd::Value("networking"));
        networkingModule->setConnectionTypes(fnd::Value::array({"card", "guest"}));
        c.arrange();
        auto form = openGate();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->accountForm()->useBadge, c.badge);
        // The badge form works through an identity, while the login form belongs to the account
        // itself and has none.
        EXPECT_EQ(form->accountId() != nullptr, c.badge);
        if (c.badge) {
            EXPECT_EQ(form->accountId()->type(), "badgev");
        }
        EXPECT_EQ(form->title(), "Login");
        // The visit module's help replaces the badge help.
        EXPECT_EQ(form->titleForHeaderInSection(*form->tableView(), 0), "Log in with your visitor account.");
        EXPECT_TRUE(driver.find(c.badge ? "Submit" : "Sign in"));
        // The password field exists in the login form alone, which makes it a second sign of the
        // form chosen.
        EXPECT_EQ(driver.find("Password") != nullptr, !c.badge);
        // Closed without animation and settled, so the next row can present its form on the same
        // root.
        nav->dismissViewController(false);
        driver.settle();
    }
    // A form dismissed by code reports nothing; the failure call comes from the form's own close
    // button.
    EXPECT_TRUE(gate->calls.empty());
}

TEST_F(VisitAccountLogInTest, TheFormIsFilledFromTheAccountAndTheIdentityBadgeFormHasItsOwnHelp) {
    // Stored before the gate opens, because the form is expected to show it from the start.
    account->setLogin(fnd::Value("visitor"));
    auto form = openGate();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->accountForm()->login, "visitor");
    auto login = form->cellForKey("login");
    // Checks both the cell and its input, as the static casts below would not notice a null or a
    // field of another class.
    ASSERT_TRUE(login && login->inputView());
    EXPECT_EQ(std::static_pointer_cast<ui::TextField>(login->inputView())->text(), "visitor");
    // Autocorrection would change a user name while it is typed.
    EXPECT_FALSE(std::static_pointer_cast<ui::TextField>(login->inputView())->traits.autocorrection);
    nav->dismissViewController(false);
    driver.settle();

    // Without a visit account, an account identity's form keeps the badge help.
    visitModule->setName(fnd::Value("visit-gone"));
    auto xing = std::make_shared<HVXingId>();
    // The identity brings up its badge form itself, without the gate. No handler is needed, since
    // the form is never submitted.
    xing->loginWithCompletionHandler(nullptr);
    driver.wait(1);
    auto badge = presented<HVAuthenticationViewController>();
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->accountForm()->useBadge);
    EXPECT_EQ(badge->titleForHeaderInSection(*badge->tableView(), 0), fnd::localizedString("global_badge_help"));
}

TEST_F(VisitAccountLogInTest, EmptyFieldsAreRefusedWithTheirAlertAndNothingIsSent) {
    auto form = openGate();
    ASSERT_TRUE(form);
    // Both fields are empty here, and the user name is the one complained about first.
    submitAndWait("Sign in");
    EXPECT_EQ(takeAlert(), "Warning|" + fnd::localizedString("global_empty_username"));
    // The password is still empty, so the second attempt gets past the first check and stops at
    // the next.
    fill("Username", "visitor");
    submitAndWait("Sign in");
    EXPECT_EQ(takeAlert(), "Warning|" + fnd::localizedString("global_empty_password"));
    nav->dismissViewController(false);
    driver.settle();

    offerVisitBadge();
    ASSERT_TRUE(openGate());
    submitAndWait("Submit");
    EXPECT_EQ(takeAlert(), "Warning|" + fnd::localizedString("warn_empty_text"));
    // Covers the three attempts above: the fields are checked before a request is made.
    EXPECT_TRUE(server->requests("/api/auth/login").empty());
    // A refused field is no failed log-in: the form stays open for another try and the delegate is
    // told nothing.
    EXPECT_TRUE(gate->calls.empty());
}

TEST_F(VisitAccountLogInTest, TheLoginFormSendsTheTypedValuesAndLogsTheAccountIn) {
    auto form = openGate();
    ASSERT_TRUE(form);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Accounts/golden",
                                    "AccountsGoldenTest", "visit-login-form"));
    fill("Username", "visitor");
    fill("Password", "s3cret pass");
    // Discards the saves made so far, so that the flag set in the delegate's callback can come
    // from this log-in alone.
    services->take("saveContext");
    watchTheSuccess();
    submitAndWait("Sign in");

    // The password as typed: the visit service takes it so.
    expectLoginBody({{"driver", "bookmark_tarn"}, {"login", "visitor"}, {"password", "s3cret pass"}});

    // Closed after the store was saved, then the delegate heard of it with the visit account.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(closedBeforeTold);
    EXPECT_TRUE(savedBeforeTold);
    EXPECT_EQ(gate->calls, std::vector<std::string>{"didAuthenticate"});
    // Compares pointers: the delegate has to receive the event's own account object, not a copy of
    // it.
    EXPECT_EQ(gate->account, account);
    EXPECT_TRUE(account->authenticatedValue());
    EXPECT_EQ(account->login(), "visitor");
    EXPECT_EQ(account->password(), "s3cret pass");
    // The same question a screen asks before it opens the gate, so after this log-in it would not
    // ask again.
    EXPECT_FALSE(visitAccountNeedsAuthentication(event.get()));
    // The bookmarks of the answer are the plan now.
    EXPECT_EQ(visitModule->visit()->exhibitors().size(), 2u);
    // The password lives in the credential store only: never in the event store or a log.
    EXPECT_EQ(account->attributeValue("data").stringValue().find("s3cret"), std::string::npos);
    EXPECT_EQ(capturedLog().find("s3cret"), std::string::npos);
}

TEST_F(VisitAccountLogInTest, TheVisitBadgeFormSendsTheBadgeAndClearsTheStoredPassword) {
    offerVisitBadge();
    // Puts a password in place first; without it, the empty result at the end would not show that
    // anything had been cleared.
    ASSERT_TRUE(account->setPassword(std::string("old password")));
    auto form = openGate();
    ASSERT_TRUE(form);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Accounts/golden",
                                    "AccountsGoldenTest", "visit-badge-form"));
    // Taken while the form is open, as the form is gone after the submit and the identity's
    // profile is read below.
    auto identity = form->accountId();
    fill("Badge", "1042");
    services->take("saveContext");
    watchTheSuccess();
    submitAndWait("Submit");

    // The driver is that of the badge, and the body has neither a login nor a password field.
    expectLoginBody({{"driver", "badgev"}, {"badge", "1042"}});
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(closedBeforeTold);
    EXPECT_TRUE(savedBeforeTold);
    EXPECT_EQ(gate->calls, std::vector<std::string>{"didAuthenticate"});
    EXPECT_EQ(gate->account, account);
    EXPECT_TRUE(account->authenticatedValue());
    EXPECT_EQ(account->password(), std::nullopt);
    // The identity keeps the service's user object as its profile.
    EXPECT_EQ(identity->userInfo()["tsu_firstname"].asText(), "Camille");
    // The badge number is what logs the visitor in, so it is kept out of the log like a password.
    EXPECT_EQ(capturedLog().find("1042"), std::string::npos);
}

TEST_F(VisitAccountLogInTest, FailedAnswersShowTheirAlertAndKeepTheFormOpen) {
    enum class Form { Login, Xing, VisitBadge }; // the login form types the password "s3cret pass"
    // One way for a log-in to fail: what the server does, which form is used, what is typed and
    // the alert expected. An error status wins over the body: a complete user object sent with
    // status 500 still has to be refused.
    struct Case {
        const char* name;
        // Empty when the server is to answer by itself; the refusal then comes from the wrong
        // password or the unknown badge.
        std::optional<Fault> fault;
        Form form;
        const char* badge;
        std::string shown;
    };
    const std::string unknown = fnd::localizedString("err_unknown");
    const std::string noSuchBadge = "Warning|" + fnd::localizedString("badge_error_notexist");
    const Case cases[] = {
        {"a wrong password", std::nullopt, Form::Login, "",
         std::string("Warning|") + eventserver::VisitAuthAPI::wrongLoginMessage},
        {"an unknown badge", std::nullopt, Form::Xing, "999", noSuchBadge},
        // "ko" is not a visit-service answer, but it means the same to the visit badge.
        {"an unknown visit badge", std::nullopt, Form::VisitBadge, "999", noSuchBadge},
        {"an error status with a user", Fault{Fault::Kind::Status, "/api/auth/login", 500, kVisitor, 0, 1},
         Form::Login, "", "Warning|" + unknown},
        {"an error status with a visit badge's user", Fault{Fault::Kind::Status, "/api/auth/login", 403, kVisitor, 0, 1},
         Form::VisitBadge, "1042", "Warning|" + unknown},
        {"an error status with a profile", Fault{Fault::Kind::Status, "/api/auth/login", 401, R"({"name":"x"})", 0, 1},
         Form::Xing, "1042", "Warning|" + unknown},
        {"an error in a profile", Fault{Fault::Kind::Envelope, "/api/auth/login", 0, R"({"error":"Badge revoked"})", 0, 1},
         Form::Xing, "1042", "Warning|Badge revoked"},
        {"a refused visit answer", Fault{Fault::Kind::Envelope, "/api/auth/login", 0, R"({"status":"ok"})", 0, 1},
         Form::Login, "", "Warning|" + unknown},
        {"a profile to the login form",
         Fault{Fault::Kind::Envelope, "/api/auth/login", 0, R"({"tsu_firstname":"Camille"})", 0, 1}, Form::Login, "",
         "Warning|" + unknown},
        {"not JSON", Fault{Fault::Kind::Garbage, "/api/auth/login", 0, "", 0, 1}, Form::Xing, "1042", "Warning|" + unknown},
        {"a cut connection", Fault{Fault::Kind::Drop, "/api/auth/login", 0, "", 0, 1}, Form::Login, "",
         "Warning|" + unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            server->addFault(*c.fault);
        // An earlier round with the visit badge changed both the offered types and the driver, so
        // both are put back before the form is chosen.
        networkingModule->setConnectionTypes(fnd::Value::array({"card", "guest"}));
        account->setDriver(fnd::Value("bookmark_tarn"));
        // Made in each round, even where its form is not used, so the check below that no profile
        // was kept always has an object to ask.
        auto xing = std::make_shared<HVXingId>();
        std::vector<std::optional<HVError>> answers;
        if (c.form == Form::Xing) {
            // The Xing form is opened by the identity and not by the gate, so its outcome would
            // arrive in this handler instead of at the delegate.
            xing->loginWithCompletionHandler([&](std::optional<HVError> error) { answers.push_back(error); });
            driver.wait(1);
        } else {
            if (c.form == Form::VisitBadge)
                offerVisitBadge();
            ASSERT_TRUE(openGate());
        }
        if (c.form == Form::Login) {
            fill("Username", "visitor");
            // With a fault the right password is typed, so that the fault alone can make the
            // log-in fail. Without one the password has to be wrong, as the server would accept
            // the right one.
            fill("Password", c.fault ? "s3cret pass" : "wrong");
            submitAndWait("Sign in");
        } else {
            fill("Badge", c.badge);
            submitAndWait("Submit");
        }
        EXPECT_EQ(takeAlert(), c.shown);
        auto form = presented<HVAuthenticationViewController>();
        // The form has to be there still, so that the visitor can correct the input and try again.
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->connection());
        // The progress view may never have been made; either no view or a hidden one is accepted.
        EXPECT_FALSE(form->hud() && form->hud()->isShowing());
        // Nothing is kept: no profile, no log-in, no password.
        EXPECT_TRUE(xing->userInfo().isNull());
        // Asks a new identity object, so this looks at what was stored and not at the form's own
        // copy.
        EXPECT_TRUE(HVVisitId().userInfo().isNull());
        EXPECT_FALSE(account->authenticatedValue());
        EXPECT_EQ(account->password(), std::nullopt);
        // A failed attempt is not yet an answer: the form is open, so the identity's caller keeps
        // waiting.
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(gate->calls.empty());
        // Neither what was typed nor what came back is logged.
        const auto log = capturedLog();
        EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
        EXPECT_EQ(log.find("Camille"), std::string::npos) << log;
        // A fault that was not used up must not reach the next case.
        server->clearFaults();
        nav->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(VisitAccountLogInTest, TheCloseButtonSavesClosesAndReportsTheFailure) {
    auto form = openGate();
    ASSERT_TRUE(form);
    // Drops the saves recorded while the form was opening, so the count of one below belongs to
    // the close button.
    services->take("saveContext");
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(services->take("saveContext").size(), 1u);
    // Closing by hand ends the pending action, so the delegate hears of a failure although nothing
    // was sent.
    EXPECT_EQ(gate->calls, std::vector<std::string>{"didFail"});
}

TEST_F(VisitAccountLogInTest, AFormWithoutADelegateStillClosesAfterASuccess) {
    // No delegate, or the screen that asked has gone meanwhile.
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "delegate gone" : "no delegate");
        auto asking = std::make_shared<RecordingGateDelegate>();
        // The form is handed a weak pointer: empty in one round, and in the other pointing to an
        // object that is released just after.
        EXPECT_TRUE(showAuthenticationViewControllerWithDelegate(
            gone ? std::weak_ptr<HVAuthenticationViewControllerDelegate>(asking)
                 : std::weak_ptr<HVAuthenticationViewControllerDelegate>()));
        // Releases the one strong reference while the form is coming up, so the weak pointer has
        // expired by the time the log-in succeeds.
        asking.reset();
        driver.wait(1);
        ASSERT_TRUE(presented<HVAuthenticationViewController>());
        fill("Username", "visitor");
        fill("Password", "s3cret pass");
        submitAndWait("Sign in");
        // With nobody to tell, the form still has to close itself and leave the account logged in.
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_TRUE(account->authenticatedValue());
    }
}

// The demo event's own logins: what its read-me tells the visitor to type works against the stand-in.
TEST_F(VisitAccountLogInTest, TheDemoEventsVisitorLogsIn) {
    std::string error;
    // Reads the event folder from the source tree, so the test follows the shipped data; the
    // reason for a failure to load is printed with the assertion.
    auto content = eventserver::EventServer::loadEventFolder(SARVIK_SOURCE_DIR "/Resources/Event42", &error);
    ASSERT_TRUE(content) << error;
    // An event folder without accounts would leave nothing to seed, and the log-in below would
    // then fail for a less obvious reason.
    ASSERT_FALSE(content->accountsJSON.empty());
    ASSERT_TRUE(server->visitAuth().seed(content->accountsJSON, &error)) << error;
    ASSERT_TRUE(openGate());
    fill("Username", "visitor");
    // Not the password that SetUp gives this user name, so a success shows that the seeded account
    // is the one that answered.
    fill("Password", "demo");
    submitAndWait("Sign in");
    EXPECT_EQ(gate->calls, std::vector<std::string>{"didAuthenticate"});
    EXPECT_TRUE(account->authenticatedValue());
}
