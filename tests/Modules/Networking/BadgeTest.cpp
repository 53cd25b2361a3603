/*
 * Drives the badge form and the badge screen through taps and typing, and follows a number from
 * the form to the test server and back into the badge module, the alerts, the statistics and the
 * bar code. SetUp points the module at the server and registers badge 123. showBadgeForm presents
 * the form, and lookUp then types into whichever form is presented, so one must be open first. The
 * module keeps its values for the whole test, so tests that look up several numbers clear the
 * number or the field in between.
 */
#include "Base/Model/HVAccount.h"
#include "Modules/Networking/HVBadgeEditViewController.h"
#include "Modules/Networking/HVBadgeForm.h"
#include "Modules/Networking/HVBadgeViewController.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Networking/CardsTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <fstream>

using eventserver::Fault;
using eventserver::NetworkingAPI;

namespace {

// Keeps the submitted numbers in a list, so a test sees a missing or repeated call as well as a
// wrong number.
class RecordingBadgeDelegate : public HVBadgeEditViewControllerDelegate {
public:
    void didSubmitBadgeNumber(HVBadgeEditViewController&, const std::string& number) override {
        numbers.push_back(number);
    }
    std::vector<std::string> numbers;
};

class BadgeTest : public CardsTest {
protected:
    void SetUp() override {
        CardsTest::SetUp();
        // Needs the server, so the base class's SetUp has to run first.
        badgeModule->setUrl(fnd::Value(server->baseURL() + NetworkingAPI::badgePath));
        badgeModule->setMethod(fnd::Value("get"));
        // One string holds both fixed parameters, and the input below names the one that carries
        // the typed number: looking up 123 sends a=1, b=2 and badge=123.
        badgeModule->setParams(fnd::Value("a=1&b=2"));
        badgeModule->setInput(fnd::Value("badge"));
        badgeModule->setType(fnd::Value("techevent"));
        badgeModule->setCodetype(fnd::Value("CODE39"));
        // The order is number, last name, first name, company, e-mail and phone. The entity
        // contains a semicolon of its own: the text has six fields only after "&amp;" is decoded,
        // and would split into seven before that.
        server->networking().addBadge("123", "123;Lovelace;Ada;Analytical &amp; Co;ada@example.org;+44 1");
    }
    // The badge form presented over the root, or none.
    std::shared_ptr<HVBadgeEditViewController> badgeForm() const {
        // The form is the first screen of a navigation stack of its own. With nothing presented
        // the cast gives null, and the result is none.
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<HVBadgeEditViewController>(stack->viewControllers().front())
                   : nullptr;
    }
    std::shared_ptr<HVBadgeEditViewController>
    showBadgeForm(std::weak_ptr<HVBadgeEditViewControllerDelegate> delegate = {}) {
        // The delegate is only held weakly here, so the caller has to keep it alive until the
        // lookup is over.
        HVBadgeEditViewController::showBadgeEditViewControllerWithDelegate(std::move(delegate));
        driver.wait(1);
        return badgeForm();
    }
    // Types the number into the form and submits it; waits for the answer.
    void lookUp(const std::string& number) {
        auto form = badgeForm();
        // A failed assertion leaves only this helper. The calling test goes on, so its own checks
        // must hold without a lookup.
        ASSERT_TRUE(form);
        auto cell = form->cellForKey("badge");
        ASSERT_TRUE(cell && cell->inputView());
        driver.tap(driver.screenCenter(*cell->inputView()));
        driver.type(number);
        ASSERT_TRUE(driver.tap("Submit"));
        // Two endings are possible: a refusal shows an alert, while a stored badge or an answer
        // with a wrong count of fields shows none and is noticed only by the connection being
        // gone.
        EXPECT_TRUE(runUntil([&] { return !shownAlerts().empty() || !form->connection(); }));
        driver.wait(1);
    }
    // The five stored fields in one line for comparison; a module without a badge gives "||||".
    std::string badgeLine() const {
        return badgeModule->badgeNumber() + "|" + badgeModule->badgeName() + "|" +
               badgeModule->badgeCompany() + "|" + badgeModule->badgeEmail() + "|" +
               badgeModule->badgePhoneNumber();
    }
};

} // namespace

TEST_F(BadgeTest, TheFormProposesTheNumberTheApplicationKnows) {
    // Makes a new controller for each reading, so the proposal is worked out afresh after each
    // change of the sources below.
    auto shown = [] { return std::make_shared<HVBadgeEditViewController>()->badgeForm()->badge; };
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(std::make_shared<HVBadgeEditViewController>()->title(), "Badge");
    // The networking identity's badge.
    setNetworkingIdentity(fnd::Value::dictionary({{"badge", "B-7"}}), "fb", std::nullopt);
    EXPECT_EQ(shown(), "B-7");
    // A signed-in visit account wins over the identity.
    auto account = visitModule->account();
    ASSERT_TRUE(account);
    // The account takes its data as JSON text, hence the dictionary is serialised first.
    account->setData(fnd::Value(
        fnd::Value::dictionary({{"user", fnd::Value::dictionary({{"tsu_ebadge", "1042"}})}}).toJSON()));
    account->setAuthenticated(fnd::Value(true));
    EXPECT_EQ(shown(), "1042");
    // A number on the module wins over both.
    badgeModule->setBadgeNumber(fnd::Value("0007"));
    // The leading zeros have to survive: the number is text and is not read as an integer.
    EXPECT_EQ(shown(), "0007");
    auto form = showBadgeForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(driver.find("Number"));
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "BadgeFormGoldenTest", "badge-form"));
}

TEST_F(BadgeTest, TheLookupSendsTheModulesParametersAndTheNumberByItsMethod) {
    // "Post" in mixed case checks that the module's method is matched without regard to case and
    // sent in capitals.
    const std::pair<const char*, const char*> methods[] = {{"get", "GET"}, {"Post", "POST"}};
    for (const auto& [given, sent] : methods) {
        SCOPED_TRACE(given);
        badgeModule->setMethod(fnd::Value(given));
        // The first round stores 123 in the module. Left there, the second form would propose it,
        // and lookUp would type into a field that is already filled.
        badgeModule->setBadgeNumber(fnd::Value());
        // Empties the records of the round before, so the single request and the single statistic
        // checked below belong to this method.
        server->clearRequests();
        services->take();
        auto delegate = std::make_shared<RecordingBadgeDelegate>();
        showBadgeForm(delegate);
        lookUp("123");
        auto asked = server->requests(NetworkingAPI::badgePath);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].method, sent);
        const std::map<std::string, std::string> expected = {{"a", "1"}, {"b", "2"}, {"badge", "123"}};
        // GET carries the parameters in the query and POST in the form body. Comparing the whole
        // map also catches an extra parameter. The std::string makes this a comparison of text and
        // not of pointers.
        EXPECT_EQ(std::string(sent) == "GET" ? asked[0].queryValues() : asked[0].formValues(), expected);
        // Six fields: the name from the third and second, "&amp;" read as "&"; the statistic; the delegate;
        // closed.
        EXPECT_EQ(badgeLine(), "123|Ada Lovelace|Analytical & Co|ada@example.org|+44 1");
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat BADGE 123"});
        EXPECT_EQ(delegate->numbers, std::vector<std::string>{"123"});
        EXPECT_FALSE(badgeForm());
        EXPECT_TRUE(shownAlerts().empty());
    }
}

TEST_F(BadgeTest, AnswersThatAreNoBadgeStoreNothing) {
    struct Case {
        std::string answer;
        const char* alert; // "" when nothing shows
    };
    // "Terror Inc" stands in a complete record of six fields, which is refused only for the
    // "error" inside the name. The bare ampersand in "A & B" makes that answer malformed XML.
    const Case cases[] = {
        // Other counts of fields: nothing shown, nothing stored.
        {NetworkingAPI::techEventAnswer("1;2;3;4;5"), ""},
        {NetworkingAPI::techEventAnswer("1;2;3;4;5;6;7"), ""},
        {"<?xml version=\"1.0\"?><other>x</other>", ""},
        // Refusals, in any case and anywhere.
        {NetworkingAPI::techEventAnswer("NOTEXIST"), "Warning|No badge has this number."},
        {NetworkingAPI::techEventAnswer("AuthError"), "Warning|No badge has this number."},
        {NetworkingAPI::techEventAnswer("9;Doe;Jo;Terror Inc;j@example.org;1"),
         "Warning|No badge has this number."},
        // Not XML.
        {"<string>9;Doe;Jo;A & B;j@example.org;1</string>", "Warning|No badge has this number."},
        {"{\"badge\":9}", "Warning|No badge has this number."},
    };
    // One form serves all the cases, since an answer that is no badge leaves it open.
    showBadgeForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server->networking().setBadgeAnswer(c.answer);
        // The length of the answer picks the number: {"badge":9} has 11 characters, which is odd,
        // so 77 is typed.
        lookUp(c.answer.size() % 2 ? "77" : "78");
        EXPECT_EQ(alertLine(), c.alert);
        // An open alert would stand in the way of the next case, but some cases show none to
        // close.
        if (!shownAlerts().empty())
            answer("OK");
        EXPECT_EQ(badgeLine(), "||||");
        ASSERT_TRUE(badgeForm());
        // The typed number stays in the form.
        EXPECT_FALSE(badgeForm()->badgeForm()->badge.empty());
        // Empties the form's value and then reloads the table so that the field shows it; the next
        // number is typed into an empty field.
        badgeForm()->badgeForm()->badge.clear();
        badgeForm()->tableView()->reloadData();
        driver.settle();
    }
    // Another kind of answer, a refused request and a network failure.
    server->networking().setBadgeAnswer(std::nullopt);
    // Badge 123 is registered, so this lookup is refused for the type alone.
    badgeModule->setType(fnd::Value("json"));
    lookUp("123");
    EXPECT_EQ(alertLine(), "Warning|No badge has this number.");
    answer("OK");
    // Back to the type that works, so that only the faults below can make the lookups fail.
    badgeModule->setType(fnd::Value("techevent"));
    for (auto kind : {Fault::Kind::Drop, Fault::Kind::Status}) {
        // The body is a complete badge. If the form read it in spite of the status 500, the badge
        // would be stored and the last check would show it.
        server->addFault(Fault{kind, NetworkingAPI::badgePath, 500,
                               NetworkingAPI::techEventAnswer("123;Lovelace;Ada;X;a@example.org;1")});
        badgeForm()->badgeForm()->badge.clear();
        badgeForm()->tableView()->reloadData();
        lookUp("123");
        EXPECT_EQ(alertLine(), "Warning|No badge has this number.");
        answer("OK");
        server->clearFaults();
    }
    EXPECT_EQ(badgeLine(), "||||");
}

TEST_F(BadgeTest, AnEmptyNumberIsRefusedWithoutARequest) {
    showBadgeForm();
    // Nothing in this test supplies a number, so the form opens empty and is submitted as it is.
    ASSERT_TRUE(driver.tap("Submit"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "Warning|Please fill in the field.");
    answer("OK");
    EXPECT_TRUE(server->requests(NetworkingAPI::badgePath).empty());
}

TEST_F(BadgeTest, AnAnswersOutsideEntitiesAreNeverFetched) {
    // The file holds a valid record of six fields, so expanding the file entity would store a
    // badge and show in badgeLine(). The network entity would show as a request for "/secret".
    auto secret = folder / "secret.txt";
    std::ofstream(secret) << "9;Doe;Jo;Secret;j@example.org;1";
    server->networking().setBadgeAnswer("<?xml version=\"1.0\"?><!DOCTYPE string [<!ENTITY net SYSTEM \"" +
                                        server->baseURL() + "/secret\"><!ENTITY file SYSTEM \"file://" +
                                        secret.string() + "\">]><string>&net;&file;</string>");
    showBadgeForm();
    lookUp("9");
    EXPECT_TRUE(server->requests("/secret").empty());
    EXPECT_EQ(badgeLine(), "||||");
    EXPECT_TRUE(badgeForm());
    // The test leaves open whether an alert appears; it only closes one that does.
    if (!shownAlerts().empty())
        answer("OK");
}

TEST_F(BadgeTest, TheMenuShowsTheBadgeOrFirstTheForm) {
    registerNetworkingScreens(*registry);
    // Drops the statistics recorded so far, so that the next take returns only what opening the
    // badge adds.
    services->take();
    ASSERT_TRUE(root->performOperation("goToBadge"));
    driver.wait(1);
    // Opening from the menu records the code alone; the number follows it only after a lookup, as
    // in "stat BADGE 123".
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat BADGE"});
    ASSERT_TRUE(badgeForm());
    lookUp("123");
    EXPECT_FALSE(badgeForm());
    auto screen = std::dynamic_pointer_cast<HVBadgeViewController>(nav->topViewController());
    ASSERT_TRUE(screen && screen->barCodeView());
    EXPECT_EQ(screen->nameLabel()->text(), "Ada Lovelace");
    EXPECT_EQ(screen->numberLabel()->text(), "123");
    EXPECT_EQ(screen->barCodeView()->text(), "123");
    EXPECT_EQ(screen->barCodeView()->format(), device::BarcodeSymbology::Code39);
    EXPECT_TRUE(screen->barCodeView()->image());
    // The name above the code, the number below it.
    auto code = screen->barCodeView()->barcodeFrame();
    EXPECT_LE(screen->nameLabel()->frame().maxY(), code.minY());
    EXPECT_GE(screen->numberLabel()->frame().minY(), code.maxY());
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "BadgeGoldenTest", "badge"));

    // With a badge, the menu shows it at once.
    nav->popViewController(false);
    driver.wait(1);
    // The toolbar belongs to the navigation controller that the screens share, so it has to be
    // hidden again once the badge screen is gone.
    EXPECT_TRUE(nav->isToolbarHidden());
    // The module still holds 123 from the lookup above, so this time no form comes first.
    ASSERT_TRUE(root->performOperation("goToBadge"));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVBadgeViewController>(nav->topViewController()));
    EXPECT_FALSE(badgeForm());
}

TEST_F(BadgeTest, TheScreenShowsANewBadgeOnceTheFormCloses) {
    // Filling the module directly gives the screen a badge to start with, without a lookup.
    badgeModule->setBadgeNumber(fnd::Value("0042"));
    badgeModule->setBadgeName(fnd::Value("Camille Moreau"));
    badgeModule->setCodetype(fnd::Value("code39"));
    nav->pushViewController(std::make_shared<HVBadgeViewController>(), false);
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVBadgeViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    // Only the exact "CODE39" gives Code 39.
    EXPECT_EQ(screen->barCodeView()->format(), device::BarcodeSymbology::QRCode);
    ASSERT_TRUE(driver.tap("Modify"));
    driver.wait(1);
    auto form = badgeForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Modify");
    // The form opens with 0042 proposed, which has to go before 123 is typed.
    form->badgeForm()->badge.clear();
    form->tableView()->reloadData();
    lookUp("123");
    EXPECT_FALSE(badgeForm());
    // This is the screen object fetched before the form opened, so the new badge must have been
    // shown in place and not on a second screen.
    EXPECT_EQ(screen->nameLabel()->text(), "Ada Lovelace");
    EXPECT_EQ(screen->barCodeView()->text(), "123");
}

TEST_F(BadgeTest, ANumberCode39CannotHoldLeavesTheCodeEmpty) {
    // The bytes are "abé" in UTF-8. Code 39 has no character for "é", so no picture can be drawn,
    // yet the format stays Code 39 and both labels still show their text.
    badgeModule->setBadgeNumber(fnd::Value("ab\xc3\xa9"));
    badgeModule->setBadgeName(fnd::Value("Jo"));
    nav->pushViewController(std::make_shared<HVBadgeViewController>(), false);
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVBadgeViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->barCodeView()->format(), device::BarcodeSymbology::Code39);
    EXPECT_FALSE(screen->barCodeView()->image());
    EXPECT_EQ(screen->nameLabel()->text(), "Jo");
    EXPECT_EQ(screen->numberLabel()->text(), "ab\xc3\xa9");
}
