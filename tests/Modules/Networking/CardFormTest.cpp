#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Networking/CardsTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

using eventserver::Fault;

namespace {

class CardFormTest : public CardsTest {
protected:
    // The values the form shows, in the order of its rows.
    static std::string values(const HVMeCardForm& form) {
        return form.firstName + "|" + form.lastName + "|" + form.company + "|" + form.position + "|" + form.phone +
               "|" + form.email + "|" + form.website + "|" + form.badge + "|" + form.address + "|" +
               (form.optIn ? "in" : "out");
    }
    // The visit account with a service answer holding these user fields.
    void signInVisitAccount(const fnd::Value& user) {
        auto account = visitModule->account();
        ASSERT_TRUE(account);
        // The answer is handed over as JSON text with the fields under "user", not as a
        // dictionary.
        account->setData(fnd::Value(fnd::Value::dictionary({{"user", user}}).toJSON()));
    }
    // Goes through a tap and the keyboard instead of assigning to the form, so it also covers the
    // way from the cell to the form's value. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    void type(HVMeCardEditViewController& form, const std::string& key, const std::string& text) {
        auto cell = form.cellForKey(key);
        ASSERT_TRUE(cell && cell->inputView()) << key;
        driver.tap(driver.screenCenter(*cell->inputView()));
        driver.type(text);
    }
    // Counts every card in the store, because myMeCard gives a single card and could not reveal a
    // second one left beside it.
    std::size_t storedCards() {
        return context->fetch(store::FetchRequest("HVNetworkingMyMeCard")).size();
    }
};

} // namespace

TEST_F(CardFormTest, FillsFromTheFirstSourceThatApplies) {
    // Each call builds a new controller, so the form is filled again from whatever sources exist
    // at that moment.
    auto shown = [] { return values(*std::make_shared<HVMeCardEditViewController>()->meCardForm()); };
    setNetworkingIdentity(fnd::Value::dictionary({{"first_name", "Grace"}, {"last_name", "Hopper"},
                                                  {"email", "grace@example.org"}, {"company", "Navy"},
                                                  {"badge", "B-7"}}),
                          "fb", std::nullopt);
    badgeModule->setBadgeName(fnd::Value("Alan Turing"));
    badgeModule->setBadgeCompany(fnd::Value("Bletchley"));
    badgeModule->setBadgeNumber(fnd::Value("0042"));
    signInVisitAccount(fnd::Value::dictionary({{"tsu_firstname", "Linus"}, {"tsu_lastname", "Pauling"},
                                               {"tsu_tel", "+32 2 555 01 01"}}));
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));

    // The stored card wins, valid or not; its note is the badge number. The opt-in is always the module's.
    auto card = storeMyCard("Ada", "", "ada@example.org");
    card->setNote(fnd::Value("B-1"));
    card->setAgreement(fnd::Value(false));
    // One source fills the whole form. The last name stays empty although the identity offers
    // "Hopper", and the company stays empty although the badge module has one. The card's
    // agreement is false, yet the form shows "in".
    EXPECT_EQ(shown(), "Ada|||||ada@example.org||B-1||in");
    EXPECT_EQ(std::make_shared<HVMeCardEditViewController>()->title(), "My card");
    context->deleteObject(card);

    // The badge module wins over the identity, even while it holds no badge; it gives no last name.
    EXPECT_EQ(shown(), "Alan Turing||Bletchley|||||0042||in");
    // Null values empty the badge without removing the module, which is why the next line is blank
    // and does not fall through to the identity.
    for (auto set : {&HVBadgeModule::setBadgeName, &HVBadgeModule::setBadgeCompany, &HVBadgeModule::setBadgeNumber})
        ((*badgeModule).*set)(fnd::Value());
    EXPECT_EQ(shown(), "|||||||||in");
    // Under another name the module no longer counts as a source, which clearing its values did
    // not achieve.
    badgeModule->setName(fnd::Value("badge-off"));

    EXPECT_EQ(shown(), "Grace|Hopper|Navy|||grace@example.org||B-7||in");
    fnd::UserDefaults::standard().removeObjectForKey(HVNetworkingIdentityKey);

    // The visit account's user, else the visit's e-mail address.
    EXPECT_EQ(shown(), "Linus|Pauling|||+32 2 555 01 01|||||in");
    // Without an account only the visit's own address is left, and it fills nothing but the e-mail
    // field.
    visitModule->setAccount(nullptr);
    EXPECT_EQ(shown(), "|||||visitor@example.org||||in");
}

TEST_F(CardFormTest, TheRowsMarkWhatIsCheckedAndTheOptInComesWithTheModulesTexts) {
    networkingModule->setCniltxt(fnd::Value("Your data stays here."));
    auto form = showForm();
    ASSERT_TRUE(form);
    std::vector<std::string> keys, red;
    for (const auto& field : form->meCardForm()->fields()) {
        // A row without a key is listed by its title, so it still takes its place in the expected
        // order.
        keys.push_back(field.key.empty() ? field.title : field.key);
        if (field.titleColor == gfx::Color::rgb(1, 0, 0))
            red.push_back(field.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"firstName", "lastName", "company", "position", "phone", "email",
                                              "website", "badge", "address", "optIn", "Submit"}));
    // Phone and e-mail are both marked although one of them is enough to send the card, as the
    // tests below do with only a phone number or only an address.
    EXPECT_EQ(red, (std::vector<std::string>{"firstName", "lastName", "phone", "email"}));
    auto table = form->tableView();
    ASSERT_TRUE(table);
    std::vector<std::string> headers;
    for (int s = 0; s < form->numberOfSectionsInTableView(*table); ++s)
        headers.push_back(form->titleForHeaderInSection(*table, s));
    // One header per section, so the eleven rows lie in seven sections. The module's text is set
    // between blank lines above the opt-in's own header.
    EXPECT_EQ(headers, (std::vector<std::string>{"", "Company", "Details", "", "",
                                                 "\n\nYour data stays here.\n\nShare my card with exhibitors", ""}));
    EXPECT_TRUE(form->meCardForm()->optIn);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "CardFormGoldenTest", "card-form"));

    // Without the module's texts there is no opt-in row, but the module's choice is still sent.
    networkingModule->setCniltxt(fnd::Value(""));
    networkingModule->setMailtxt(fnd::Value(""));
    // The texts are changed first and a new controller is built after them, so its rows come from
    // the emptied texts and not from the form already on screen.
    auto bare = std::make_shared<HVMeCardEditViewController>();
    std::vector<std::string> bareKeys;
    for (const auto& field : bare->meCardForm()->fields())
        bareKeys.push_back(field.key);
    EXPECT_EQ(std::count(bareKeys.begin(), bareKeys.end(), "optIn"), 0);
}

TEST_F(CardFormTest, ChecksTheNamesThenAWayToReachTheVisitorAndSendsNothingUntilThen) {
    struct Case {
        const char* first;
        const char* last;
        const char* email;
        const char* phone;
        const char* shown;
    };
    // Each case shows which check comes first. With everything empty the first name is reported; a
    // valid e-mail address does not spare the visitor the name checks; only with both names
    // present does the lack of both address and phone number count.
    const Case cases[] = {
        {"", "", "", "", "Warning|Please enter your first name."},
        {"", "Lovelace", "ada@example.org", "", "Warning|Please enter your first name."},
        {"Ada", "", "ada@example.org", "", "Warning|Please enter your last name."},
        {"Ada", "Lovelace", "", "", "Warning|Please fill in at least your first and last name."},
    };
    auto form = showForm();
    ASSERT_TRUE(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The same form serves all cases, so each one sets all four values and nothing is left
        // over from the case before.
        auto& values = *form->meCardForm();
        values.firstName = c.first;
        values.lastName = c.last;
        values.email = c.email;
        values.phone = c.phone;
        submitAndWait();
        EXPECT_EQ(alertLine(), c.shown);
        // The alert has to go before the next round: submitAndWait stops as soon as any alert is
        // showing and would take the old one for the new answer.
        answer("OK");
    }
    EXPECT_TRUE(sentCards().empty());
    EXPECT_TRUE(cardForm());
}

TEST_F(CardFormTest, SendsTheCardWithTheIdentityThenStoresItTellsTheDelegateAndCloses) {
    // Otherwise the badge module would win over the identity, and the first name would not be
    // "Ada".
    badgeModule->setName(fnd::Value("badge-off"));
    setNetworkingIdentity(fnd::Value::dictionary({{"id", "fb-1"}, {"gender", ""}, {"picture", "https://p/1.png"},
                                                  {"first_name", "Ada"}}),
                          "fb", std::vector<std::string>{"f1", "f2"});
    auto delegate = std::make_shared<RecordingCardDelegate>();
    auto form = showForm(delegate);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->meCardForm()->firstName, "Ada");
    type(*form, "lastName", "Lovelace");
    type(*form, "phone", "+44 20 7946 0000");
    // Empties the record of saves, so the single save expected at the end belongs to this
    // submission.
    services->take("saveContext");
    submitAndWait();

    auto sent = sentCards();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["N"], "Ada Lovelace");
    EXPECT_EQ(sent[0]["TEL"], "+44 20 7946 0000");
    EXPECT_EQ(sent[0].count("EMAIL"), 0u); // never filled in
    EXPECT_EQ(sent[0]["CHECKED"], "1");
    EXPECT_EQ(sent[0]["ID"], "fb-1");
    EXPECT_EQ(sent[0]["GENDER"], ""); // present but empty: sent empty
    EXPECT_EQ(sent[0]["AVATAR"], "https://p/1.png");
    EXPECT_EQ(sent[0]["connection"], "fb");
    // The list of friends travels as one field, joined with commas: f1 and f2 become "f1,f2".
    EXPECT_EQ(sent[0]["FRIENDS"], "f1,f2");
    EXPECT_EQ(sent[0]["idEvent"], "42");

    auto card = networkingModule->myMeCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->fullName(), "Ada Lovelace");
    EXPECT_EQ(card->phoneNumber(), "+44 20 7946 0000");
    EXPECT_TRUE(card->agreement().boolValue());
    ASSERT_EQ(delegate->cards.size(), 1u);
    // Compares pointers: the delegate gets the stored object itself, not a copy with equal values.
    EXPECT_EQ(delegate->cards[0], card);
    // The flag is taken during the delegate's call, so it proves that the delegate hears of the
    // card before the form closes.
    EXPECT_TRUE(delegate->stillPresented);
    EXPECT_FALSE(cardForm());
    EXPECT_EQ(services->take("saveContext").size(), 1u);

    // A change re-fills from the stored card and replaces the values of the same card.
    auto again = showForm();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->meCardForm()->lastName, "Lovelace");
    again->meCardForm()->email = "ada@example.org";
    submitAndWait();
    EXPECT_EQ(storedCards(), 1u);
    EXPECT_EQ(networkingModule->myMeCard(), card);
    EXPECT_EQ(card->email(), "ada@example.org");
    // The server's list keeps growing: one request from the first submission and one from the
    // change.
    EXPECT_EQ(sentCards().size(), 2u);
}

TEST_F(CardFormTest, RefusalsAndFailuresKeepTheFormAndStoreNothing) {
    struct Case {
        Fault fault;
        const char* shown;
    };
    // Three ways to fail: an answer carrying an error text, which is shown as it stands; a status
    // 500, which fails even though its body says success; and a connection that drops. The last
    // two share the general message.
    const Case cases[] = {
        {{Fault::Kind::Envelope, "/api/send/vcard", 0, R"({"error":"Card refused"})", 0, 1}, "Warning|Card refused"},
        {{Fault::Kind::Status, "/api/send/vcard", 500, R"({"success":"ok"})", 0, 1},
         "Warning|Something went wrong. Please try again."},
        {{Fault::Kind::Drop, "/api/send/vcard", 0, "", 0, 1}, "Warning|Something went wrong. Please try again."},
    };
    // One form goes through all the failures and the final success, so each failure must leave it
    // ready to submit again.
    auto form = showForm();
    ASSERT_TRUE(form);
    form->meCardForm()->firstName = "Ada";
    form->meCardForm()->lastName = "Lovelace";
    form->meCardForm()->email = "ada@example.org";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        server->addFault(c.fault);
        submitAndWait();
        EXPECT_EQ(alertLine(), c.shown);
        answer("OK");
        EXPECT_TRUE(cardForm());
        // The finished request has to be let go after a failure too, since submitAndWait takes a
        // missing connection as the sign that the answer has come.
        EXPECT_FALSE(form->connection());
        EXPECT_FALSE(networkingModule->myMeCard());
        EXPECT_EQ(form->meCardForm()->email, "ada@example.org");
    }
    // Any other complete answer is taken: the card is stored and the form closes.
    server->addFault({Fault::Kind::Garbage, "/api/send/vcard", 0, "", 0, 1});
    submitAndWait();
    EXPECT_TRUE(networkingModule->myMeCard());
    EXPECT_FALSE(cardForm());
}

TEST_F(CardFormTest, ClosingTheFormCancelsTheRequestAndStoresNothing) {
    // The answer is held back, so the request is still open when the form closes. That is also why
    // tapSubmit is used below: submitAndWait would wait for an answer that does not come.
    server->addFault({Fault::Kind::Stall, "/api/send/vcard", 0, "", 0, -1});
    auto form = showForm();
    ASSERT_TRUE(form);
    form->meCardForm()->firstName = "Ada";
    form->meCardForm()->lastName = "Lovelace";
    form->meCardForm()->phone = "123";
    tapSubmit();
    // Closing before the request has reached the server would test only a form that had sent
    // nothing.
    ASSERT_TRUE(runUntil([&] { return !sentCards().empty(); }));
    EXPECT_TRUE(form->connection());
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(cardForm());
    // The test's own pointer keeps the controller alive after it has left the screen, so its
    // connection can still be examined.
    EXPECT_FALSE(form->connection());
    // Lifting the stall and waiting gives a late answer the chance to arrive; even then no card
    // may be stored.
    server->clearFaults();
    driver.wait(1);
    EXPECT_FALSE(networkingModule->myMeCard());
}
