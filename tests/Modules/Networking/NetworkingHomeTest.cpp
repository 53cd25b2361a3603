#include "Base/Model/HVNetworkingItem.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Networking/HVMeCardViewController.h"
#include "Modules/Networking/HVNetworkingMeCardsViewController.h"
#include "Modules/Networking/HVNetworkingViewController.h"
#include "Platform/Device/Location.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Networking/CardsTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <cmath>

using eventserver::Fault;

namespace {

// An identity already connected, with friends, whose friends' fetch answers at once.
class ConnectedNetwork : public HVSocialNetworkId {
public:
    std::string name() const override { return "Facebook"; }
    std::string type() const override { return "fb"; }
    void getFriendsWithCompletionHandler(CompletionHandler handler) override {
        if (handler)
            handler(failure);
    }
    fnd::Value standardizedUserInfo() const override {
        return fnd::Value::dictionary({{"first_name", "Grace"}, {"last_name", "Hopper"}, {"badge", "B-7"}});
    }
    std::optional<std::vector<std::string>> friendIds() const override {
        return std::vector<std::string>{"11", "12"};
    }
    std::optional<HVError> failure;
};

class NetworkingHomeTest : public CardsTest {
protected:
    void SetUp() override {
        CardsTest::SetUp();
        device::SimulatedLocationSource::shared().reset();
    }
    void TearDown() override {
        device::SimulatedLocationSource::shared().reset();
        CardsTest::TearDown();
    }
    // The home as the menu opens it, once its counters have come.
    std::shared_ptr<HVNetworkingViewController> openHome(bool withCard = true) {
        if (withCard && !networkingModule->myMeCard())
            storeMyCard("Ada", "Lovelace", "ada@example.org");
        if (withCard)
            EXPECT_TRUE(root->performOperation("goToNetworking"));
        else
            root->performOperation("goToNetworkingInternal");
        driver.wait(1);
        auto home = std::dynamic_pointer_cast<HVNetworkingViewController>(nav->topViewController());
        if (home)
            waitForCounters(*home);
        return home;
    }
    void waitForCounters(HVNetworkingViewController& home) {
        EXPECT_TRUE(runUntil([&] { return !home.connection(); }));
        driver.settle();
    }
    // Shows the home again (another screen pushed over it and gone), which asks for the counters again.
    void showAgain(HVNetworkingViewController& home) {
        nav->pushViewController(std::make_shared<HVViewController>(), false);
        driver.wait(0.5);
        nav->popViewController(false);
        driver.wait(0.5);
        waitForCounters(home);
    }
    // Each row as "title count".
    static std::vector<std::string> rows(HVNetworkingViewController& home) {
        std::vector<std::string> lines;
        auto table = home.tableView();
        for (int r = 0; r < home.numberOfRowsInSection(*table, 0); ++r) {
            auto cell =
                std::dynamic_pointer_cast<HVTableViewCountCell>(home.cellForRowAtIndexPath(*table, {0, r}));
            std::string line = cell ? cell->textLabel().text() : "(no count cell)";
            if (cell && !cell->countLabel().text().empty())
                line += " " + cell->countLabel().text();
            lines.push_back(line);
        }
        return lines;
    }
    // The web page presented over the root, or none.
    std::shared_ptr<HVWebViewController> page() const {
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<HVWebViewController>(stack->viewControllers().front())
                   : nullptr;
    }
    void closePage() {
        nav->dismissViewController(false);
        driver.wait(1);
    }
    // A latitude whose distance from (0, 0), along the meridian, is exactly `metres` as the device
    // computes it.
    static double latitudeAt(double metres) {
        auto distance = [](double latitude) {
            return device::Location{latitude, 0}.distanceFromLocation({0, 0});
        };
        double low = 0, high = 1;
        for (int i = 0; i < 200 && std::nextafter(low, high) < high; ++i) {
            double middle = low + (high - low) / 2;
            (distance(middle) < metres ? low : high) = middle;
        }
        double below = high;
        for (int i = 0; i < 2000; ++i, high = std::nextafter(high, 1.0), below = std::nextafter(below, 0.0))
            for (double latitude : {high, below})
                if (distance(latitude) == metres)
                    return latitude;
        ADD_FAILURE() << "no latitude at exactly " << metres << " m";
        return high;
    }
    static device::SimulatedLocationSource& source() { return device::SimulatedLocationSource::shared(); }
};

} // namespace

TEST_F(NetworkingHomeTest, EntriesInOrderWithTheirPicturesAndTheServersCounters) {
    receiveCard("Grace", "Hopper");
    receiveCard("Alan", "Turing");
    server->networking().setCounters(R"({"whothere":12,"msge":"3","whogo":-4,"other":1})");
    services->take();
    auto home = openHome();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->title(), "Networking");
    // A number under the type; received cards on "encounters" without one; texts and negatives ignored.
    EXPECT_EQ(rows(*home), (std::vector<std::string>{"Business card", "Encounters 2", "Messages",
                                                     "Who is there 12", "Who is coming"}));
    auto table = home->tableView();
    for (int r = 0; r < home->numberOfRowsInSection(*table, 0); ++r)
        EXPECT_TRUE(home->cellForRowAtIndexPath(*table, {0, r})->imageView().image()) << r;
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil_Networking 3"});
    auto asked = server->requests("/api/data/countntwg");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "NetworkingHomeGoldenTest", "networking-home"));

    // Each appearance asks again; a number for "encounters" wins, 0 hiding the counter.
    struct Case {
        const char* answer;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {R"({"encounters":0,"msge":5})",
         {"Business card", "Encounters", "Messages 5", "Who is there", "Who is coming"}},
        {R"({"encounters":7})",
         {"Business card", "Encounters 7", "Messages", "Who is there", "Who is coming"}},
        // Not JSON, not an object, empty: the rows keep what they showed.
        {"not json", {"Business card", "Encounters 7", "Messages", "Who is there", "Who is coming"}},
        {"[1,2]", {"Business card", "Encounters 7", "Messages", "Who is there", "Who is coming"}},
        {"", {"Business card", "Encounters 7", "Messages", "Who is there", "Who is coming"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server->networking().setCounters(c.answer);
        showAgain(*home);
        EXPECT_EQ(rows(*home), c.shown);
    }
    // A failed request keeps them too.
    server->addFault(Fault{Fault::Kind::Status, "/api/data/countntwg", 500, R"({"whothere":1})"});
    showAgain(*home);
    EXPECT_EQ(rows(*home)[1], "Encounters 7");
    EXPECT_EQ(rows(*home)[3], "Who is there");
    server->clearFaults();
    server->addFault(Fault{.kind = Fault::Kind::Drop, .pathPrefix = "/api/data/countntwg"});
    showAgain(*home);
    EXPECT_EQ(rows(*home)[1], "Encounters 7");
}

TEST_F(NetworkingHomeTest, EachEntryOpensItsScreenOrItsPage) {
    auto home = openHome();
    ASSERT_TRUE(home);
    services->take();
    ASSERT_TRUE(driver.tap("Business card"));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMeCardViewController>(nav->topViewController()));
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Carte_de_visite 3"});
    nav->popViewController(false);
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Encounters"));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVNetworkingMeCardsViewController>(nav->topViewController()));
    nav->popViewController(false);
    driver.wait(1);

    // The server's pages, by type, with their page names; an unknown type has none.
    networkingModule->setGps(fnd::Value(0));
    auto extra = HVNetworkingItem::insertInManagedObjectContext(*context);
    extra->setTitle(fnd::Value("Agenda/../x?y"));
    extra->setType(fnd::Value("agenda/../x?y"));
    extra->setOrder(fnd::Value(9));
    extra->setNetworkingModule(networkingModule);
    ASSERT_TRUE(context->save());
    driver.wait(1);
    const std::pair<const char*, const char*> pages[] = {{"Messages", "Mes_messages"},
                                                         {"Who is coming", "Qui_y_va"},
                                                         {"Who is there", "Qui_est_la"},
                                                         {"Agenda/../x?y", ""}};
    for (const auto& [title, pageName] : pages) {
        SCOPED_TRACE(title);
        server->clearRequests();
        ASSERT_TRUE(driver.tap(title)) << driver.dumpTree();
        driver.wait(1);
        {
            auto web = page();
            ASSERT_TRUE(web);
            EXPECT_TRUE(web->doNotOpenInSafari());
            EXPECT_EQ(web->analytics.xitiSubsite, 3u);
            EXPECT_EQ(web->analytics.xitiPage, pageName);
            // The page is asked for at the server.
            EXPECT_TRUE(runUntil([&] {
                for (const auto& request : server->requests())
                    if (request.path.rfind("/webview/networking/", 0) == 0)
                        return true;
                return false;
            }));
        }
        closePage();
        // The row stays selected until the page is gone.
        EXPECT_FALSE(home->tableView()->indexPathForSelectedRow());
    }
    // The type stays one path segment: the server sees it whole, with the common parameters in the query.
    auto seen = server->requests("/webview/networking/agenda%2F..%2Fx%3Fy");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].queryValues()["idEvent"], "42") << seen[0].query;
    EXPECT_NE(HVNetworkingViewController::webPageURLForType("..").find("/webview/networking/%2E%2E?"),
              std::string::npos);
}

TEST_F(NetworkingHomeTest, WithoutAValidCardATapFirstAsksWhoTheVisitorIs) {
    // A guest on the home (the menu's "guest" choice) has no card.
    auto home = openHome(false);
    ASSERT_TRUE(home);
    ASSERT_TRUE(driver.tap("Encounters"));
    driver.wait(1);
    ASSERT_TRUE(nav->presentedViewController());
    EXPECT_TRUE(driver.find("How do you want to connect?"));
    // "guest" leaves the home as it is.
    ASSERT_TRUE(driver.tap("Guest"));
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->topViewController(), home);
    // Shown again, the home asks for its counters: their answer reloads the rows.
    waitForCounters(*home);

    // "card": the card form, and once the card is stored the entry tapped first opens.
    ASSERT_TRUE(driver.tap("Encounters"));
    driver.wait(1);
    ASSERT_TRUE(driver.tap("My card"));
    driver.wait(1);
    auto form = cardForm();
    ASSERT_TRUE(form);
    form->meCardForm()->firstName = "Ada";
    form->meCardForm()->lastName = "Lovelace";
    form->meCardForm()->email = "ada@example.org";
    submitAndWait();
    EXPECT_FALSE(cardForm());
    EXPECT_TRUE(std::dynamic_pointer_cast<HVNetworkingMeCardsViewController>(nav->topViewController()));

    // A module without connection types opens nothing, and the row stays selected. (Shown again, the home
    // asks for its counters, whose answer reloads the rows: the tap comes after it.)
    nav->popViewController(false);
    waitForCounters(*home);
    networkingModule->myMeCard()->setEmail(fnd::Value());
    networkingModule->setConnectionTypes(fnd::Value::array());
    ASSERT_TRUE(driver.tap("Messages"));
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_TRUE(home->tableView()->indexPathForSelectedRow());
}

TEST_F(NetworkingHomeTest, AConnectedIdentityIsKeptWithItsFriendsBeforeTheCardForm) {
    auto home = openHome(false);
    ASSERT_TRUE(home);
    ASSERT_TRUE(driver.tap("Who is coming"));
    driver.wait(1);
    auto network = std::make_shared<ConnectedNetwork>();
    network->setUserInfo(fnd::Value::dictionary({{"id", "99"}}));
    auto item = std::make_shared<HVSocialNetworkItem>("fb", network);
    nav->dismissViewController(false);
    driver.wait(1);

    // A failure to fetch the friends keeps nothing and opens no form.
    network->failure = HVError("test", 1, "offline");
    home->selectionViewControllerDidSelectItem(*std::make_shared<HVSelectionViewController>(), item);
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Could not connect to Facebook.");
    answer("OK");
    EXPECT_TRUE(networkingIdentity().isNull());
    EXPECT_FALSE(cardForm());

    network->failure.reset();
    home->selectionViewControllerDidSelectItem(*std::make_shared<HVSelectionViewController>(), item);
    driver.wait(1);
    fnd::Value identity = networkingIdentity();
    EXPECT_EQ(identity["network"].asText(), "fb");
    EXPECT_EQ(identity["user"]["first_name"].asText(), "Grace");
    EXPECT_EQ(identity["friends"], fnd::Value::array({"11", "12"}));
    EXPECT_TRUE(cardForm());
}

TEST_F(NetworkingHomeTest, WhoIsThereOpensOnlyNearTheVenue) {
    // The venue at (0, 0), 500 metres of room and 50 of tolerance.
    event->setLattitude(fnd::Value(0.0));
    event->setLongitude(fnd::Value(0.0));
    ASSERT_EQ(networkingModule->gpsValue(), 500);
    auto home = openHome();
    ASSERT_TRUE(home && home->locationManager());
    EXPECT_TRUE(home->locationManager()->isUpdatingLocation());

    // No position yet: the overlay, then the page with the first position, exactly at the limit.
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_TRUE(home->waitingForLocation());
    ASSERT_TRUE(home->hud());
    EXPECT_TRUE(home->hud()->isShowing());
    EXPECT_FALSE(page());
    source().deliverLocation(latitudeAt(550), 0);
    driver.wait(1);
    EXPECT_FALSE(home->waitingForLocation());
    EXPECT_FALSE(home->hud()->isShowing());
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->analytics.xitiPage, "Qui_est_la");
    closePage();

    // One metre more is too far; the row is let go with the alert.
    source().deliverLocation(latitudeAt(551), 0);
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_FALSE(page());
    EXPECT_EQ(alertLine(), "|You are too far from the venue.");
    answer("OK");
    EXPECT_FALSE(home->tableView()->indexPathForSelectedRow());

    // Location use refused.
    source().setAuthorizationStatus(device::AuthorizationStatus::Denied);
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Your position is not available.");
    answer("OK");
    EXPECT_FALSE(page());

    // gps 0: the page at once, position or not.
    source().setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    networkingModule->setGps(fnd::Value(0));
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_TRUE(page());
    closePage();

    // Leaving the home stops the updates.
    nav->popViewController(false);
    driver.wait(1);
    EXPECT_FALSE(home->locationManager()->isUpdatingLocation());
}

TEST_F(NetworkingHomeTest, AFailingPositionEndsTheWait) {
    auto home = openHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    ASSERT_TRUE(home->waitingForLocation());
    source().fail();
    driver.wait(1);
    EXPECT_FALSE(home->waitingForLocation());
    EXPECT_FALSE(home->hud()->isShowing());
    EXPECT_FALSE(home->locationManager());
    EXPECT_EQ(alertLine(), "|Your position is not available.");
    answer("OK");
    // Without a manager the next tap is told at once, even with a position.
    source().deliverLocation(45.7485, 4.8467);
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Your position is not available.");
    answer("OK");
    // Shown again, the home makes a new manager, and the venue is near.
    showAgain(*home);
    ASSERT_TRUE(home->locationManager());
    ASSERT_TRUE(driver.tap("Who is there"));
    driver.wait(1);
    EXPECT_TRUE(page());
}

TEST_F(NetworkingHomeTest, SignOutForgetsTheCardAndTheMenuAsksAgain) {
    setNetworkingIdentity(fnd::Value::dictionary({{"first_name", "Grace"}}), "fb", std::nullopt);
    auto home = openHome();
    ASSERT_TRUE(home);
    const auto& options = home->options.customOptions()->options();
    auto option =
        std::find_if(options.begin(), options.end(), [](const auto& o) { return o->title() == "Sign out"; });
    ASSERT_NE(option, options.end());
    EXPECT_TRUE((*option)->icon());
    home->options.toggleOptionsPanel();
    driver.wait(0.5);
    auto panel = home->currentOptionsViewController();
    ASSERT_TRUE(panel);
    auto entry = panel->cellForEventOption(option->get());
    ASSERT_TRUE(entry);
    driver.tap(driver.screenCenter(*entry));
    driver.wait(1);
    EXPECT_FALSE(networkingModule->myMeCard());
    EXPECT_TRUE(context->fetch(store::FetchRequest("HVNetworkingMyMeCard")).empty());
    EXPECT_EQ(nav->topViewController(), root);
    // The identity stays; the menu's entry asks how to identify again.
    EXPECT_FALSE(networkingIdentity().isNull());
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    EXPECT_TRUE(driver.find("How do you want to connect?"));
}

TEST_F(NetworkingHomeTest, TheMenuEntryFollowsWhatTheApplicationKnowsOfTheVisitor) {
    // A badge number: straight to the card form; its card leads to the home.
    badgeModule->setBadgeNumber(fnd::Value("1042"));
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    ASSERT_TRUE(cardForm());
    nav->dismissViewController(false);
    driver.wait(1);
    badgeModule->setBadgeNumber(fnd::Value());

    // Without connection types the menu opens nothing.
    networkingModule->setConnectionTypes(fnd::Value::array());
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->topViewController(), root);

    // "guest" on the menu's list pushes the home without a card.
    networkingModule->setConnectionTypes(fnd::Value::array({"card", "guest"}));
    ASSERT_TRUE(root->performOperation("goToNetworking"));
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Guest"));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVNetworkingViewController>(nav->topViewController()));
}
