/*
 * Scans links of the form "hvevt=…&hvmodule=…&hvdata=…" with an open reader and checks where each
 * one leads: to a web page, an item's card with its plan record, the map screen, a vote, a stored
 * contact or a refusal. Each test opens the reader, scans, and then reads what the fixture
 * recorded: cards, maps, statistics, server requests and alerts. These records and the plan
 * relations outlive a single scan, so they are emptied or counted on between steps. Whether the
 * reader takes another code afterwards depends on the outcome, which acceptResult shows.
 */
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/UI/HVWebViewController.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/UI/Popover.h"
#include "tests/Modules/Networking/ReaderTestSupport.h"

using eventserver::Fault;

namespace {

class EventLinksTest : public ReaderTest {
protected:
    void SetUp() override {
        // The base fixture comes first because it provides visitModule. The account is kept in a
        // member so that a test can put it back after it is detached here.
        ReaderTest::SetUp();
        // The demo's visit account is not signed in; most cases plan as a visitor without an account.
        account = visitModule->account();
        visitModule->setAccount(nullptr);
    }

    static std::string link(const std::string& query) { return "http://qr.fair.example/s?" + query; }

    // Looks over the reader's own navigation, not the root's: a web page opens on top of the
    // reader and leaves it in place. With nothing presented the cast gives null, and so does this
    // helper.
    std::shared_ptr<HVWebViewController> webScreenOver(const HVBarCodeViewController& reader) const {
        auto* stack = dynamic_cast<ui::NavigationController*>(reader.navController()->presentedViewController().get());
        return stack ? std::dynamic_pointer_cast<HVWebViewController>(stack->viewControllers().front()) : nullptr;
    }
    // The plan records of the visit's relation.
    std::size_t planned(const char* relation) const { return visit->toMany(relation).size(); }

    std::shared_ptr<HVAccount> account;
};

} // namespace

TEST_F(EventLinksTest, LinksThatAreNotTheEventsOwnOpenAsWebPages) {
    // Each query breaks the form in one respect. None of them is refused with an alert; the link
    // is simply treated like any other web address.
    for (const std::string& query : {
             std::string("hvevt=42&hvmodule=exhibitor"),                  // two parts
             std::string("hvevt=42&hvmodule=exhibitor&id=12"),            // no hvdata
             std::string("hvevt=7&hvmodule=exhibitor&hvdata=12"),         // another event
             std::string("hvevt=42&hvmodule=Exhibitor&hvdata=12"),        // no such module (exact case)
             std::string("hvevt=42&hvmodule=catalogue&hvdata=12&hvaction=x"),
         }) {
        auto shown = openReader();
        ASSERT_TRUE(shown);
        services->take();
        scan(link(query));
        auto web = webScreenOver(*shown);
        ASSERT_TRUE(web) << query;
        // The page opens the whole link, query included, and the statistic says only "Url",
        // without the query that an event link records.
        EXPECT_EQ(web->url(), link(query));
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat QRCODE Url"}) << query;
        EXPECT_EQ(planned("exhibitors"), 0u);
        // The web page closes first and then the reader beneath it, so the next round opens its
        // reader over a bare root.
        web->goBack();
        driver.wait(1);
        shown->goBack();
        driver.wait(1);
    }
}

TEST_F(EventLinksTest, AnItemIsPlannedOnceAndItsCardPushedOnTheRootNavigation) {
    struct Case {
        const char* module;
        const char* entity;
        const char* relation;
        int id;
    };
    for (const Case& c : {Case{"exhibitor", "HVExhibitor", "exhibitors", 12}, Case{"scheduler", "HVConference", "conferences", 3},
                          Case{"speaker", "HVSpeaker", "speakers", 4}, Case{"product", "HVProduct", "products", 5}}) {
        const std::string query = std::string("hvevt=42&hvmodule=") + c.module + "&hvdata=" + std::to_string(c.id);
        // The second round scans the same link again: the card is pushed and the statistics are
        // recorded once more, but the plan record from the first round has to be found and not
        // doubled.
        for (int time = 0; time < 2; ++time) {
            cards.clear();
            services->take();
            ASSERT_TRUE(openReader());
            scan(link(query));
            driver.wait(1);
            EXPECT_FALSE(reader()) << query; // the reader went
            EXPECT_EQ(cards, std::vector<std::string>{std::string(c.entity) + " " + std::to_string(c.id)});
            EXPECT_EQ(topOfRoot()->title(), "Card " + cards.front());
            EXPECT_EQ(services->take("stat"),
                      (std::vector<std::string>{"stat QRCODE", "stat QRCODE " + query}));
            // Planned by the first scan only, and saved when the reader went.
            EXPECT_EQ(planned(c.relation), 1u) << query;
            EXPECT_FALSE(services->take("saveContext").empty());
            // Takes the card off the root navigation, so the next round's card is not pushed on
            // top of it.
            nav->popViewController(false);
            driver.wait(1);
        }
        auto records = visit->toMany(c.relation);
        ASSERT_EQ(records.size(), 1u);
        // A plan record points to its item through a relation named like the link's module, except
        // that "scheduler" leads to "conference". The std::string makes this a comparison of text
        // and not of pointers.
        EXPECT_EQ(records.front()->toOne(c.module == std::string("scheduler") ? "conference" : c.module)
                      ->attributeValue("id").integerValue(),
                  c.id);
    }
}

TEST_F(EventLinksTest, WhileTheVisitAccountIsNotSignedInNothingIsPlanned) {
    visitModule->setAccount(account);
    // An account that exists but is not signed in differs from having none: without an account, as
    // in the test before, items are planned.
    ASSERT_TRUE(account && !account->authenticatedValue());
    ASSERT_TRUE(openReader());
    scan(link("hvevt=42&hvmodule=exhibitor&hvdata=12&hvaction=ddedoc"));
    driver.wait(1);
    // The card opens, with the action handed to it.
    EXPECT_EQ(cards, std::vector<std::string>{"HVExhibitor 12 ddedoc"});
    EXPECT_EQ(planned("exhibitors"), 0u);

    account->setAuthenticated(fnd::Value(true));
    ASSERT_TRUE(openReader());
    // The parts stand in another order here, with hvdata before hvmodule, and are found by name.
    // Item 12 was not planned earlier, so the count of one belongs to item 13 alone.
    scan(link("hvevt=42&hvdata=13&hvmodule=exhibitor"));
    EXPECT_EQ(planned("exhibitors"), 1u);
}

TEST_F(EventLinksTest, AnUnknownItemOrAModuleTheMenuDoesNotOfferDeclineDifferently) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    scan(link("hvevt=42&hvmodule=exhibitor&hvdata=99999"));
    EXPECT_EQ(alertLine(), "Unknown code|99999");
    answer("OK");
    // After a refused code the reader takes codes again once the alert is answered; the silent
    // refusal below has no alert to answer and leaves the reader stopped.
    EXPECT_TRUE(shown->acceptResult());

    // The menu does not offer the module: nothing at all, and no code is taken any more.
    for (const auto& button : menuModule()->menuButtons())
        if (button->module() == "speaker")
            button->setModule(fnd::Value("speaker-hidden"));
    services->take();
    scan(link("hvevt=42&hvmodule=speaker&hvdata=4"));
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_TRUE(cards.empty());
    EXPECT_TRUE(reader());
    EXPECT_FALSE(shown->acceptResult());
    EXPECT_EQ(planned("speakers"), 0u);
    EXPECT_TRUE(services->take("stat").empty());
}

TEST_F(EventLinksTest, MapLinksOpenTheMapScreenWithOrWithoutAPin) {
    // The demo's maps as the version-3 import numbers them (this fixture imports version 4, which does not).
    int id = 1;
    for (const auto& map : context->fetch(store::FetchRequest("HVMap")))
        std::static_pointer_cast<HVMap>(map)->setIdValue(id++);
    struct Case {
        std::string data;
        bool pin;
        double x, y;
    };
    // A pin needs all three parts between literal bars: "2|100|250" is map 2 with a pin at (100,
    // 250). The escaped "%7C" does not count as a bar, and "2|100" lacks the second coordinate;
    // both still open the map screen, but without a pin.
    for (const Case& c : {Case{"2|100|250", true, 100, 250}, Case{"2", false, 0, 0}, Case{"2%7C100%7C250", false, 0, 0},
                          Case{"2|100", false, 0, 0}}) {
        maps.clear();
        ASSERT_TRUE(openReader());
        scan(link("hvevt=42&hvmodule=map&hvdata=" + c.data));
        driver.wait(1);
        ASSERT_EQ(maps.size(), 1u) << c.data << " " << alertLine();
        EXPECT_EQ(topOfRoot()->title(), "Map screen");
        EXPECT_FALSE(reader());
        if (c.pin) {
            ASSERT_EQ(maps[0].pins.size(), 1u);
            EXPECT_EQ(maps[0].pins[0].first->title1(), "You are here");
            EXPECT_EQ(maps[0].pins[0].first->position(), (gfx::Point{c.x, c.y}));
            EXPECT_EQ(maps[0].pins[0].second->idValue(), 2);
        } else {
            // Neither pin nor map handed over.
            EXPECT_TRUE(maps[0].pins.empty()) << c.data;
            EXPECT_TRUE(maps[0].maps.empty());
            EXPECT_FALSE(maps[0].currentMap);
        }
        nav->popViewController(false);
        driver.wait(1);
    }
    auto shown = openReader();
    scan(link("hvevt=42&hvmodule=map&hvdata=77|1|2"));
    // The first bar separates the alert's title from its message; the others belong to the scanned
    // data, which is shown whole.
    EXPECT_EQ(alertLine(), "Unknown code|77|1|2");
    // The list is cleared only at the start of a case, so it still holds the one entry of the last
    // case.
    EXPECT_EQ(maps.size(), 1u); // no new map screen
}

TEST_F(EventLinksTest, AVoteIsConfirmedWithItsLabelAndSentWithItsWholeText) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    // The parts are split at semicolons, and the label is all that follows the third one, joined
    // without them: "Best stand: %@ B12;!" is shown as "Best stand: %@ B12!". What is sent to the
    // server keeps every semicolon.
    const std::string vote = "vote;12;3;Best stand: %@ B12;!";
    scan(link("hvevt=42&hvmodule=confi&hvdata=" + vote));
    // The label is printed as it stands, "%@" included.
    EXPECT_EQ(alertLine(), "|Send your vote for \"Best stand: %@ B12!\"?");
    services->take();
    // The progress overlay shows while the vote is on its way (loopback may answer within the next run-loop turn).
    press("OK");
    EXPECT_TRUE(shown->hud() && shown->hud()->isShowing());
    ASSERT_TRUE(runUntil([&] { return !shown->connection(); }));
    driver.settle();
    auto sent = server->requests("/api/send/vote");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValues()["hvdata"], vote);
    EXPECT_FALSE(shown->hud()->isShowing());
    EXPECT_EQ(alertLine(), "|ok");
    EXPECT_EQ(shown->data(), vote);
    EXPECT_TRUE(services->take("stat").empty()); // votes record no statistic
    answer("OK");
    EXPECT_TRUE(shown->acceptResult());

    // A server error is shown; a network failure shows nothing and reading stays stopped.
    server->addFault({Fault::Kind::Envelope, "/api/send/vote", 200, R"({"error":"Voting is closed"})"});
    scan(link("hvevt=42&hvmodule=confi&hvdata=" + vote));
    answer("OK");
    ASSERT_TRUE(runUntil([&] { return !shown->connection(); }));
    driver.settle();
    EXPECT_EQ(alertLine(), "|Voting is closed");
    answer("OK");
    // Removes the first fault, so the next vote meets only the dropped connection.
    server->clearFaults();
    server->addFault({.kind = Fault::Kind::Drop, .pathPrefix = "/api/send/vote"});
    scan(link("hvevt=42&hvmodule=confi&hvdata=" + vote));
    answer("OK");
    // The connection is released after a network failure as well, and the overlay must go with it
    // although no alert follows.
    ASSERT_TRUE(runUntil([&] { return !shown->connection(); }));
    driver.settle();
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_FALSE(shown->hud()->isShowing());
    EXPECT_FALSE(shown->acceptResult());
}

TEST_F(EventLinksTest, InvalidVotesAndCancelledOnes) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    // The first has only three parts and so no label, the second differs in case, and the third
    // starts with another word. All are refused before any question is asked.
    for (const std::string& data : {std::string("vote;1;2"), std::string("Vote;1;2;Yes"), std::string("poll;1;2;Yes")}) {
        scan(link("hvevt=42&hvmodule=confi&hvdata=" + data));
        EXPECT_EQ(alertLine(), "Unknown code|" + data);
        answer("OK");
    }
    scan(link("hvevt=42&hvmodule=confi&hvdata=vote;1;2;Yes;please"));
    EXPECT_NE(lastAlert()->message().find("Yesplease"), std::string::npos);
    answer("Cancel");
    EXPECT_TRUE(server->requests("/api/send/vote").empty());
    // Cancelling sends nothing, but it does not start reading again either, unlike answering a
    // refusal.
    EXPECT_FALSE(shown->acceptResult());
}

TEST_F(EventLinksTest, ClosingTheReaderCancelsAVoteThatIsStillOnItsWay) {
    // Without the stall the vote might be answered before the reader closes, leaving nothing to
    // cancel.
    server->addFault({.kind = Fault::Kind::Stall, .pathPrefix = "/api/send/vote"});
    auto shown = openReader();
    ASSERT_TRUE(shown);
    scan(link("hvevt=42&hvmodule=confi&hvdata=vote;1;2;Yes"));
    answer("OK");
    auto connection = shown->connection();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(reader());
    EXPECT_FALSE(shown->connection());
    server->clearFaults();
    driver.wait(1);
    // After the stall is lifted, a late answer must not raise an alert on a screen that no longer
    // shows the reader.
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(EventLinksTest, WebLinksOpenOnlyWebAddresses) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    services->take();
    // The address ends at the next "&", so "utm=qr" is a part of the link and not of the page
    // opened, while the statistic keeps the full query.
    scan(link("hvevt=42&hvmodule=url&hvdata=https://fair.example/programme&utm=qr"));
    auto web = webScreenOver(*shown);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://fair.example/programme");
    EXPECT_EQ(services->take("stat"),
              std::vector<std::string>{"stat QRCODE hvevt=42&hvmodule=url&hvdata=https://fair.example/programme&utm=qr"});
    web->goBack();
    driver.wait(1);
    shown->goBack();
    driver.wait(1);

    // The scheme decides: a file path and a script are refused, and so is a host name without any
    // scheme. The alert repeats the address, and no web page may open over the reader.
    for (const std::string& address : {std::string("file:///etc/passwd"), std::string("javascript:alert(1)"),
                                       std::string("www.fair.example")}) {
        shown = openReader();
        scan(link("hvevt=42&hvmodule=url&hvdata=" + address));
        EXPECT_EQ(alertLine(), "Unknown code|" + address);
        EXPECT_FALSE(shown->navController()->presentedViewController());
        answer("OK");
        shown->goBack();
        driver.wait(1);
    }
    EXPECT_TRUE(services->take("stat QRCODE hvevt").empty()); // refused links record no statistic
}

TEST_F(EventLinksTest, AContactPayloadIsTakenWhateverTheEvent) {
    // The text has 29 bytes, which is not a multiple of three, so its Base64 form ends in "=". The
    // value of "v" therefore holds an equals sign of its own, which has to survive the splitting
    // of the query.
    std::string text = "n=Okafor&p=Chidi&t=+234 1 555";
    std::string payload = fnd::base64Encode(text.data(), text.size());
    ASSERT_TRUE(openReader());
    // Another event and an unknown module would otherwise make this an ordinary web link; the "v"
    // part takes precedence over both.
    scan(link("hvevt=7&hvmodule=whatever&hvdata=1&v=" + payload));
    EXPECT_EQ(alertLine(), "|The card was added to your contacts.");
    EXPECT_EQ(networkingModule->meCards().size(), 1u);
}
