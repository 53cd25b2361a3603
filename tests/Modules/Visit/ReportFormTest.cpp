#include "Base/Model/HVAccount.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Modules/Visit/HVDocumentationForm.h"
#include "Modules/Visit/HVDocumentationViewController.h"
#include "Modules/Visit/HVReportForm.h"
#include "Modules/Visit/HVReportViewController.h"
#include "Platform/UI/Controls.h"
#include "tests/Modules/Visit/VisitTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/Foundation/Settled.h"

using eventserver::Fault;

namespace {

class ReportFormTest : public VisitTest {
protected:
    std::shared_ptr<HVReportViewController> open() {
        auto screen = HVReportViewController::showReportViewController();
        driver.wait(1);
        EXPECT_TRUE(screen->navigationController());
        return screen;
    }
    // The titles the choice row offers, in order.
    static std::vector<std::string> choices(const HVReportViewController& screen) {
        std::vector<std::string> titles;
        for (const auto& field : screen.reportForm()->fields())
            if (field.key == "modules")
                for (const auto& option : field.options)
                    titles.push_back(field.optionTitle(option));
        return titles;
    }
    static std::vector<std::string> rowKeys(const HVReportViewController& screen) {
        std::vector<std::string> keys;
        for (const auto& field : screen.reportForm()->fields())
            keys.push_back(field.key.empty() ? field.title : field.key);
        return keys;
    }
    void scrollToBottom(HVReportViewController& screen) {
        auto table = screen.tableView();
        table->scrollRectToVisible({0, table->contentSize().height - 1, 1, 1}, false);
        driver.settle();
    }
    // Picks options of the choice row by their titles, as the visitor does, and comes back to the form.
    void choose(HVReportViewController& screen, const std::vector<std::string>& titles) {
        ASSERT_TRUE(driver.tap("What to send"));
        driver.wait(1);
        for (const auto& title : titles) {
            ASSERT_TRUE(driver.tap(title)) << title;
            driver.wait(0.5);
        }
        screen.navigationController()->popViewController(false);
        driver.settle();
    }
    void submit(HVReportViewController& screen) {
        scrollToBottom(screen);
        ASSERT_TRUE(driver.tap("Submit"));
        driver.settle();
    }
    std::vector<std::string> flags() const {
        std::vector<std::string> on;
        if (visit->sendExhibitorsValue())
            on.push_back("exhibitors");
        if (visit->sendConferencesValue())
            on.push_back("conferences");
        if (visit->sendProductsValue())
            on.push_back("products");
        if (visit->sendSpeakersValue())
            on.push_back("speakers");
        for (const auto& module : visit->sendEntityModules())
            on.push_back(module->id());
        if (visit->sendMeCardsValue())
            on.push_back("cards");
        if (visit->sendAudioNotesValue())
            on.push_back("audio");
        if (visit->agreementValue())
            on.push_back("agreement");
        return on;
    }
};

} // namespace

TEST_F(ReportFormTest, BothFormsFillTheAddressFromTheFirstSourceThatHasOne) {
    auto myCard = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    networkingModule->setMyMeCard(myCard);
    auto account = visitModule->account();
    if (!account) {
        account = HVAccount::insertInManagedObjectContext(*context);
        account->setDriver(fnd::Value("bookmark_tarn"));
        visitModule->setAccount(account);
    }
    struct Case {
        const char* visitEmail;
        const char* cardEmail;
        const char* badgeEmail;
        const char* accountEmail;
        const char* expected;
    };
    const Case cases[] = {
        {"visit@x.org", "card@x.org", "badge@x.org", "account@x.org", "visit@x.org"},
        {"", "card@x.org", "badge@x.org", "account@x.org", "card@x.org"},
        {"", "", "badge@x.org", "account@x.org", "badge@x.org"},
        {"", "", "", "account@x.org", "account@x.org"},
        {"", "", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        visit->setEmailToSendTo(fnd::Value(c.visitEmail));
        myCard->setEmail(fnd::Value(c.cardEmail));
        badgeModule->setBadgeEmail(fnd::Value(c.badgeEmail));
        account->setData(c.accountEmail
                             ? fnd::Value(std::string(R"({"user":{"tsu_email":")") + c.accountEmail + "\"}}")
                             : fnd::Value());
        EXPECT_EQ(HVReportViewController().reportForm()->email, c.expected);
        EXPECT_EQ(HVDocumentationViewController("Harbour Tools").documentationForm()->email, c.expected);
    }

    // Without any address the report asks for one and neither saves nor sends anything.
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
    auto screen = open();
    submit(*screen);
    EXPECT_EQ(alertText(lastAlert()), "Warning|Please enter your e-mail address.");
    EXPECT_FALSE(visit->sendExhibitorsValue());
    EXPECT_FALSE(screen->uploadOperation());
}

TEST_F(ReportFormTest, OnlyKindsTheVisitHoldsAreOfferedSortedByTitleWithoutCase) {
    // Planned exhibitors and conference notes, nothing else: those two, by their menu titles.
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
    note("HVNoteConference", "notesConferences", "conference", conference(3), 4);
    EXPECT_EQ(choices(HVReportViewController()), (std::vector<std::string>{"Exhibitors", "Programme"}));

    // A planned entity offers every entity module, whether it holds anything of the visit or not; a title
    // in lower case sorts among the others; a kind the menu does not title is offered by its module name.
    plan("HVVisitEntity", "listEntities", "entityObject", entity("lns-news-e1"));
    note("HVNoteProduct", "notesProducts", "product", product(7));
    plan("HVVisitSpeaker", "speakers", "speaker", speaker(1));
    for (const auto& button : menuModule()->menuButtons()) {
        if (button->module() == "product")
            button->setTitle(fnd::Value("products"));
        if (button->module() == "speaker")
            button->setTitle(fnd::Value(""));
    }
    HVReportViewController screen;
    EXPECT_EQ(choices(screen), (std::vector<std::string>{"Exhibitors", "News", "Partners", "products",
                                                         "Programme", "speaker", "Start-ups"}));
    // Nothing chosen yet: the row says everything goes.
    EXPECT_FALSE(screen.reportForm()->modules);
    EXPECT_EQ(ui::formOptionSummary(screen.reportForm()->fields()[1], screen.reportForm()->value("modules")),
              "All");
}

TEST_F(ReportFormTest, SwitchesStartFromTheLastChoicesExceptTheRecordings) {
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
    visit->setSendAudioNotesValue(true);
    visit->setSendMeCardsValue(true);
    visitModule->setMailbtnValue(true);

    // No received card: no card row; the legal texts of the demo event: the opt-in row.
    HVReportViewController first;
    EXPECT_EQ(rowKeys(first),
              (std::vector<std::string>{"email", "modules", "includeAudio", "optIn", "Submit"}));
    EXPECT_FALSE(first.reportForm()->includeAudio);
    EXPECT_TRUE(first.reportForm()->optIn);
    auto fields = first.reportForm()->fields();
    EXPECT_EQ(fields[3].header, "\n\nYour data stays with the organiser.\n\nSend me the exhibitors' news");
    EXPECT_EQ(fields[1].header, "What to send");

    receiveCard("Ada", "Lovelace", 1.78e9);
    visitModule->setCniltxt(fnd::Value(""));
    visitModule->setMailtxt(fnd::Value(""));
    visitModule->setMailbtnValue(false);
    HVReportViewController second;
    EXPECT_EQ(rowKeys(second),
              (std::vector<std::string>{"email", "modules", "includeMeCards", "includeAudio", "Submit"}));
    EXPECT_FALSE(second.reportForm()->fields()[2].header); // in the choice row's section
    EXPECT_TRUE(second.reportForm()->includeMeCards);
    EXPECT_FALSE(second.reportForm()->includeAudio);
    EXPECT_FALSE(second.reportForm()->optIn);

    // The agreement is written even without its row.
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    visit->setAgreementValue(true);
    auto screen = open();
    submit(*screen);
    EXPECT_FALSE(visit->agreementValue());
}

TEST_F(ReportFormTest, TheChoicesAreKeptOnTheVisitBeforeSendingWhateverTheSendGives) {
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
    note("HVNoteConference", "notesConferences", "conference", conference(3), 4);
    plan("HVVisitEntity", "listEntities", "entityObject", entity("lns-news-e1"));
    receiveCard("Ada", "Lovelace", 1.78e9);
    visitModule->setMailbtnValue(true);
    // The version-3 server answers plain HTTP only: the report's https fails, and the choices stay.
    struct Case {
        const char* name;
        std::vector<std::string> picks;
        bool cards;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing chosen",
         {},
         false,
         {"exhibitors", "conferences", "lns-news", "lns-partners", "lns-startups", "agreement"}},
        {"one choice", {"Programme"}, true, {"conferences", "cards", "agreement"}},
        // The cards switch starts from the choice saved before.
        {"an empty choice", {"News", "News"}, false, {"cards", "agreement"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        if (!c.picks.empty())
            choose(*screen, c.picks);
        if (c.cards) {
            auto toggle =
                std::dynamic_pointer_cast<ui::Switch>(screen->cellForKey("includeMeCards")->inputView());
            ASSERT_TRUE(toggle);
            driver.tap(driver.screenCenter(*toggle));
        }
        submit(*screen);
        EXPECT_EQ(flags(), c.expected);
        ASSERT_TRUE(runUntil([this] { return alertText(lastAlert()).rfind("Warning", 0) == 0; }));
        EXPECT_EQ(alertText(lastAlert()), "Warning|The report could not be sent. Please try again.");
        EXPECT_EQ(shownAlerts().size(), 1u); // the progress alert went
        EXPECT_FALSE(screen->uploadOperation());
        ASSERT_TRUE(driver.tap("OK"));
        driver.settle();
        screen->dismiss();
        driver.wait(1);
    }
    EXPECT_EQ(visit->emailToSendTo(), "visitor@example.org");
    // The choices are in the main context, for the next save to store.
    EXPECT_TRUE(visit->hasChanges());
}

TEST_F(ReportFormTest, TheProgressAlertFollowsTheUploadAndEndsInTheAnswersAlert) {
    startSecureServer();
    useServer(secure->baseURL());
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));

    // Cancelled by the visitor: nothing more is heard, the form stays.
    secure->addFault({Fault::Kind::Stall, "/api/send/report", 0, "", 0, -1});
    auto screen = open();
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden",
                                    "VisitGoldenTest", "visit-report"));
    submit(*screen);
    ASSERT_TRUE(screen->progressAlert());
    EXPECT_EQ(alertText(lastAlert()), "|Sending your report…\n\n");
    auto sendingBar = screen->uploadProgressView();
    ASSERT_TRUE(sendingBar);
    // The whole body is out (the bar full) while the stand-in holds the answer back.
    ASSERT_TRUE(runUntil([&] { return !secure->requests("/api/send/report").empty(); }));
    ASSERT_TRUE(runUntil([&] { return sendingBar->progress() == 1.0; }));
    driver.settle();
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden",
                                    "VisitGoldenTest", "visit-report-sending"));
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();
    EXPECT_FALSE(screen->uploadOperation());
    EXPECT_FALSE(screen->uploadProgressView());
    secure->clearFaults();
    ASSERT_TRUE(settled());
    driver.settle();
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_TRUE(nav->presentedViewController());

    // A failing status: the failure alert, the form open.
    secure->addFault({Fault::Kind::Status, "/api/send/report", 500, R"({"error":"busy"})", 0, 1});
    submit(*screen);
    ASSERT_TRUE(runUntil([this] { return alertText(lastAlert()).rfind("Warning", 0) == 0; }));
    EXPECT_EQ(alertText(lastAlert()), "Warning|The report could not be sent. Please try again.");
    ASSERT_TRUE(driver.tap("OK"));
    driver.settle();

    // Success: the bar reached its end, the progress alert goes, the success alert closes the form after the
    // store is saved.
    services->take("saveContext");
    // The answer is held until the bar has been seen full: on a busy machine it could otherwise come first.
    secure->addFault({.kind = Fault::Kind::TakeThenStall, .pathPrefix = "/api/send/report"});
    submit(*screen);
    auto bar = screen->uploadProgressView();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(runUntil([&] { return bar->progress() == 1.0; }));
    secure->clearFaults();
    ASSERT_TRUE(runUntil([this] { return alertText(lastAlert()) == "|Your report is on its way."; }));
    EXPECT_EQ(shownAlerts().size(), 1u);
    EXPECT_TRUE(nav->presentedViewController());
    ASSERT_TRUE(driver.tap("OK"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(services->take("saveContext").size(), 1u);
    EXPECT_EQ(secure->requests("/api/send/report").size(), 3u);
}
