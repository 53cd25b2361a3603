/*
 * Runs the web screens against a local event server and checks what they load, which bar buttons
 * they show, and how they report failures and answer page prompts. SetUp writes the pages and a
 * picture, publishes an event that links to them and downloads it again, so the link modules hold
 * real addresses under the server's base. A test shows the host, pushes or presents a screen and
 * waits for its page, since loading runs on the main run loop. Addresses given to the system
 * browser are caught in a list instead of being opened.
 */
#include "Base/Model/HVWebLinkModule.h"
#include "Base/Model/HVWebLinkModule2.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebLinkViewController.h"
#include "Base/UI/HVWebLinkViewController2.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/WebScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Net/HTTP.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TextField.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tools/eventserver/EventServer.h"

namespace {

using eventserver::Fault;

class WebScreensHost : public HVViewController {
public:
    WebScreensHost() { setTitle("Host"); }
};

// The stand-in serves the event's files: two pages with links and a picture; the event's two link modules
// point at them through "{{files}}".
class WebScreensTest : public ScreenTest {
protected:
    // The device is handed on to the screen fixture, so the iPad fixture below reuses everything
    // here by passing another one.
    explicit WebScreensTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    // The order matters: the files exist before the event is published, and the server runs before
    // its base address is read. The asserts stop the set-up where a later step would have nothing
    // to work on.
    void SetUp() override {
        ScreenTest::SetUp();
        std::filesystem::path files = folder / "files";
        std::filesystem::create_directories(files);
        for (const char* page : {"index.html", "next.html"})
            std::filesystem::copy_file(std::filesystem::path(SARVIK_SOURCE_DIR "/tests/Base/UI/webpages") / page,
                                       files / page);
        // The picture is drawn here, a plain 60 by 40 rectangle, so no image file has to be kept
        // beside the pages.
        gfx::BitmapContext picture({60, 40});
        picture.setFillColor(gfx::Color::rgb(0.1, 0.3, 0.8));
        picture.fillRect({0, 0, 60, 40});
        picture.makeImage()->writePNG((files / "picture.png").string());

        eventserver::Options options;
        // The download below sends the same key in its Api-Key header; the two have to change
        // together.
        options.apiKey4 = "web-test";
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        // Starts from the shipped modules and replaces the link in the first entry of the two link
        // modules, leaving one entry in each. The changed values are put back level by level:
        // entry, list of links, modules.
        fnd::Value modules = shipped("Modules.json");
        fnd::Value links = modules["modules"];
        for (auto [name, page] : {std::pair{"weblink", "index.html"}, std::pair{"wwwlink", "next.html"}}) {
            fnd::Value entry = links[name][0];
            entry.set("link", std::string("{{files}}/") + page);
            links.set(name, fnd::Value::array({entry}));
        }
        modules.set("modules", links);
        eventserver::EventContent content;
        content.eventJSON = shipped("Event.json").toJSON();
        content.modulesJSON = modules.toJSON();
        content.filesFolder = files;
        server->publish(42, content);
        // Pages and faults below use the same path, /files/42/, where 42 is the number the event
        // was published under.
        base = server->baseURL() + "/files/42/";

        // The event as the application downloads it.
        std::string body;
        // The callbacks write to these locals by reference, which works because waitFor keeps this
        // function running until the transfer has completed.
        bool done = false;
        net::Request request;
        request.url = server->baseURL() + "/v1.1/events/42/full";
        request.headers = {{"Api-Key", "web-test"}};
        net::TransferCallbacks callbacks;
        callbacks.data = [&](std::string_view chunk) { body.append(chunk); };
        // Completion counts as done even with an error; a failed download then shows in the
        // parsing or in the link check below.
        callbacks.completion = [&](const std::optional<net::Error>&) { done = true; };
        net::Transfer::start(request, callbacks);
        ASSERT_TRUE(waitFor([&] { return done; }));
        std::optional<HVError> error;
        ASSERT_TRUE(event->parseModulesJSON(fnd::parseJSON(body), &parser, 4, &error));
        // The link was published with its placeholder and must come back with the server's own
        // address in its place.
        ASSERT_EQ(linkModule()->link(), base + "index.html");

        // The opener records the address and reports success, so no browser starts during a test.
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture, so it is taken out before the fixture goes.
        ui::Application::shared().setURLOpener({});
        ScreenTest::TearDown();
    }

    // Null when the event has no such module or when it is of another class.
    std::shared_ptr<HVWebLinkModule> linkModule() const {
        return std::dynamic_pointer_cast<HVWebLinkModule>(event->moduleWithName("weblink"));
    }
    // Runs the main loop until the condition holds or the limit of 20 is reached, and tells which,
    // so that a load that hangs fails the test instead of blocking it.
    static bool waitFor(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 20); }

    // Runs until the screen's page is loaded (and laid out).
    bool loaded(HVWebViewController& screen, const std::string& url) {
        // The address is compared as well, because just after a link is followed the earlier page
        // may still count as loaded. The overlay has to exist too, as it appears with the start of
        // a load; a screen that has nothing to load would time out here.
        bool ok = waitFor([&] {
            auto web = screen.webView();
            return web && !web->isLoading() && web->url() == url && screen.hud();
        });
        driver.settle();
        return ok;
    }
    // The images of the left bar buttons, by their labels.
    static std::vector<std::string> leftButtons(HVViewController& screen) {
        // The labels keep the order of the bar, so comparing the list also checks the buttons'
        // places.
        std::vector<std::string> labels;
        for (const auto& item : screen.navigationItem().leftBarButtonItems())
            labels.push_back(item->accessibilityLabel());
        return labels;
    }
    // Pushes from the host and lets the push finish.
    void push(const std::shared_ptr<HVViewController>& screen) {
        host->pushScreen(screen, host.get());
        driver.wait(1);
    }
    std::shared_ptr<HVNavigationControllerIPhone> showHost() {
        host = std::make_shared<WebScreensHost>();
        // The navigation is kept in a member so that tests can count its screens after going back.
        navigation = HVNavigationControllerIPhone::make(host);
        show(navigation);
        return navigation;
    }

    std::unique_ptr<eventserver::EventServer> server;
    std::string base;
    std::vector<std::string> opened;
    std::shared_ptr<WebScreensHost> host;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

class WebScreensPadTest : public WebScreensTest {
protected:
    WebScreensPadTest() : WebScreensTest(ui::Device::iPad()) {}
};

} // namespace

TEST_F(WebScreensTest, TheAddressWinsOverTheHTMLTextWhichLoadsWithoutOne) {
    showHost();
    auto both = std::make_shared<HVWebViewController>();
    // Both an address and a text are set; the title read below belongs to the page at the address.
    both->setUrl(base + "next.html");
    both->setPath("<p>Not shown</p>");
    push(both);
    ASSERT_TRUE(loaded(*both, base + "next.html"));
    EXPECT_EQ(both->webView()->title(), "Ticket desk");

    auto text = std::make_shared<HVWebViewController>();
    text->setPath("<h1>Programme</h1><p>Opening at ten.</p>");
    push(text);
    // A page made from text has no address of its own, so the empty string is what the helper
    // waits for.
    ASSERT_TRUE(loaded(*text, ""));
    EXPECT_EQ(text->webView()->text(), "Programme\nOpening at ten.");
}

TEST_F(WebScreensTest, TheOverlayCoversThePageWhileItLoadsAndGoesOnFinishAndOnFailure) {
    showHost();
    server->addFault({Fault::Kind::Stall, "/files/42/next.html", 0, "", 0, -1});
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "next.html");
    push(screen);
    // Waiting for the server to receive the request makes sure that the load is under way and held
    // up when the overlay is checked.
    ASSERT_TRUE(waitFor([&] { return !server->requests("/files/42/next.html").empty(); }));
    ASSERT_TRUE(screen->hud());
    EXPECT_TRUE(screen->hud()->isShowing());
    EXPECT_TRUE(screen->webView()->isLoading());
    // Removing the fault lets the stalled page load, without a new push.
    server->clearFaults();
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    EXPECT_FALSE(screen->hud()->isShowing());

    // A page that cannot be had hides the overlay and leaves the buttons as they were.
    auto failing = std::make_shared<HVWebViewController>();
    failing->setUrl("http://127.0.0.1:1/closed");
    // Pushed without the helper, which would wait a second before the buttons could be read.
    host->pushScreen(failing, host.get());
    auto before = leftButtons(*failing);
    driver.wait(1);
    ASSERT_TRUE(failing->hud());
    ASSERT_TRUE(waitFor([&] { return !failing->webView()->isLoading(); }));
    EXPECT_FALSE(failing->hud()->isShowing());
    EXPECT_EQ(leftButtons(*failing), before);
    EXPECT_EQ(leftButtons(*failing), (std::vector<std::string>{"back", "home"})) << "the base screen's buttons";
}

TEST_F(WebScreensTest, AFailedPageSaysSoAndItsRetryLoadsItAgain) {
    showHost();
    // The fault ends with a 1 and applies to one request, so the retry below gets the real page.
    server->addFault({Fault::Kind::Status, "/files/42/next.html", 404, "", 0, 1});
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "next.html");
    push(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading(); }));
    driver.settle();
    EXPECT_TRUE(driver.find("This page could not be found. It may have been moved or removed."));
    // A missing page must not be blamed on the connection, so the absence of the other message is
    // checked too.
    EXPECT_FALSE(driver.find("This page could not be loaded. Check your connection and try again."));
    EXPECT_FALSE(screen->hud()->isShowing());

    // The second try finds the page: the message goes, the page shows.
    ASSERT_TRUE(driver.tap("Retry"));
    // The message goes as soon as the retry is tapped, before the page has arrived.
    EXPECT_FALSE(driver.find("Retry"));
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    // Two requests: the one that failed and the one from the retry.
    EXPECT_EQ(server->requests("/files/42/next.html").size(), 2u);
    EXPECT_EQ(screen->webView()->title(), "Ticket desk");
    EXPECT_FALSE(driver.find("Retry"));
}

// What a failed page tells: a page the server does not have, the server's other refusals, and the connection
// for everything else.
TEST_F(WebScreensTest, AFailureIsToldByWhatFailed) {
    struct Case {
        int status;
        const char* shown;
    };
    for (const Case& c : {Case{404, "This page could not be found. It may have been moved or removed."},
                          Case{410, "This page could not be found. It may have been moved or removed."},
                          Case{503, "The server could not give this page right now. Try again later."},
                          Case{0, "This page could not be loaded. Check your connection and try again."}}) {
        SCOPED_TRACE(c.status);
        // A new host and navigation for each case, so no message from the case before is left on
        // the screen.
        showHost();
        std::string url = base + "next.html";
        // Status 0 stands for no answer at all: no fault is set, and the screen is sent to an
        // address off the test server that cannot be loaded.
        if (c.status)
            server->addFault(
                {Fault::Kind::Status, "/files/42/next.html", c.status, R"({"error":"Not found"})", 0, 1});
        else
            url = "http://127.0.0.1:1/closed";
        auto screen = std::make_shared<HVWebViewController>();
        screen->setUrl(url);
        push(screen);
        ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading(); }));
        driver.settle();
        EXPECT_TRUE(driver.find(c.shown));
        // The fault carries a body with this text. The whole tree is searched, so the body may not
        // turn up in any part of the screen.
        EXPECT_EQ(driver.dumpTree().find("Not found"), std::string::npos) << "the server's own body";
        server->clearFaults();
    }
}

TEST_F(WebScreensTest, APushedPhoneScreenShowsBackAndHomeAndBackWalksThroughThePagesFirst) {
    showHost();
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "index.html");
    push(screen);
    ASSERT_TRUE(loaded(*screen, base + "index.html"));
    EXPECT_EQ(leftButtons(*screen), (std::vector<std::string>{"back", "home"}));
    // The picture in the page is fetched from the server too, and once.
    EXPECT_EQ(server->requests("/files/42/picture.png").size(), 1u);

    screen->webView()->followLink(base + "next.html");
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    EXPECT_EQ(leftButtons(*screen), (std::vector<std::string>{"back", "home"}));

    ASSERT_TRUE(driver.tap("back"));
    ASSERT_TRUE(loaded(*screen, base + "index.html"));
    // The two are the host and the web screen: the back button used up the page history and left
    // the stack alone.
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the first back goes back a page";
    ASSERT_TRUE(driver.tap("back"));
    driver.wait(1);
    // With no page left to go back to, the same button takes the screen off and the host remains.
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "from the first page back leaves the screen";
}

TEST_F(WebScreensTest, AModalScreenShowsCloseAndBackOnlyWhenItCanGoBack) {
    showHost();
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "index.html");
    host->presentModal(screen);
    driver.wait(1);
    ASSERT_TRUE(loaded(*screen, base + "index.html"));
    EXPECT_TRUE(screen->isModal());
    // A modal screen has close in place of home, and no back while it is on its first page.
    EXPECT_EQ(leftButtons(*screen), std::vector<std::string>{"close"});
    screen->webView()->followLink(base + "next.html");
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    // Following a link adds back in front of close; close still ends the whole screen, whatever
    // the history.
    EXPECT_EQ(leftButtons(*screen), (std::vector<std::string>{"back", "close"}));
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(WebScreensPadTest, AnIPadPanelShowsBackOnlyOnceTheUserFollowedALink) {
    showHost();
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "index.html");
    push(screen);
    ASSERT_TRUE(loaded(*screen, base + "index.html"));
    // Unlike on the phone, a pushed panel has no button of its own here, neither back nor home, so
    // back appears with the page history.
    EXPECT_EQ(leftButtons(*screen), std::vector<std::string>{});
    screen->webView()->followLink(base + "next.html");
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    EXPECT_EQ(leftButtons(*screen), std::vector<std::string>{"back"});
}

TEST_F(WebScreensTest, TheBrowserOptionIsOfferedOutsideKioskModeAndHandsTheAddressOver) {
    // Finds the options by their localised title, and returns a list so that an option added twice
    // would be noticed.
    auto safariOptions = [](HVViewController& screen) {
        std::vector<std::shared_ptr<HVOption>> found;
        for (const auto& option : screen.options.customOptions()->options())
            if (option->title() == fnd::localizedString("global_safari"))
                found.push_back(option);
        return found;
    };
    struct Case {
        bool kiosk, doNotOpenInSafari;
        bool offered;
    };
    // Either flag alone is enough to withhold the option.
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.kiosk) + std::to_string(c.doNotOpenInSafari));
        // The event is shared by the cases, so the kiosk flag is set anew in each.
        event->setBorneValue(c.kiosk);
        auto screen = std::make_shared<HVWebViewController>();
        screen->setUrl(base + "index.html");
        screen->setDoNotOpenInSafari(c.doNotOpenInSafari);
        // Loading the view is enough for the options to be there; the screen need not be shown.
        screen->loadViewIfNeeded();
        auto options = safariOptions(*screen);
        ASSERT_EQ(options.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            options[0]->execute();
            // The list is not cleared between the cases, but one case alone executes the option,
            // so it holds a single address.
            EXPECT_EQ(opened, std::vector<std::string>{base + "index.html"});
        }
    }
    // A title equal to its key would mean that the text is missing from the localisation.
    EXPECT_NE(fnd::localizedString("global_safari"), "global_safari");
}

TEST_F(WebScreensTest, TheLinkModulesOpenTheirLinkWithTheBannerThroughTheDispatch) {
    // The dispatch finds the screens through this registry, so they are registered before a module
    // is opened.
    registerWebScreens(*registry);
    showHost();
    // Drops what showing the host has logged, so the entries below come from opening the module.
    services->log.clear();
    host->goToModuleWithName("weblink");
    driver.wait(1);
    auto weblink = std::dynamic_pointer_cast<HVWebLinkViewController>(navigation->topViewController());
    ASSERT_TRUE(weblink);
    // Taking the entries also removes them, which is why the same call further down yields the
    // second module's statistic alone.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MWLNK"});
    EXPECT_EQ(services->take("page Accueil"), std::vector<std::string>{"page Accueil 9"});
    EXPECT_EQ(weblink->webLinkModule(), linkModule());
    EXPECT_EQ(weblink->module(), linkModule());
    EXPECT_EQ(weblink->panelWidth(), 1.0);
    EXPECT_TRUE(weblink->mainView()->adView()) << "the link screens show the ad banner";
    EXPECT_TRUE(weblink->options.customOptions()->options().empty());
    ASSERT_TRUE(loaded(*weblink, base + "index.html"));
    EXPECT_EQ(weblink->webView()->title(), "Tickets");

    host->goToModuleWithName("wwwlink");
    driver.wait(1);
    auto wwwlink = std::dynamic_pointer_cast<HVWebLinkViewController2>(navigation->topViewController());
    ASSERT_TRUE(wwwlink);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat WWWLNK"});
    // Opening the second link module counts a statistic but no page, unlike the first.
    EXPECT_TRUE(services->take("page Accueil").empty());
    ASSERT_TRUE(loaded(*wwwlink, base + "next.html"));

    // An ad's web page: the whole panel area, no banner.
    host->goToWebUrl(base + "next.html", host.get());
    driver.wait(1);
    auto page = std::dynamic_pointer_cast<HVWebViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), base + "next.html");
    EXPECT_EQ(page->panelWidth(), 1.0);
    EXPECT_FALSE(page->mainView()->adView());
}

TEST_F(WebScreensTest, ALinkThatFormsNoAddressLoadsNothing) {
    // Apart from the empty one, each of these links contains a space, and that keeps it from
    // forming an address.
    for (const char* link : {"", "tickets desk", "no scheme.html", "http://fair.example/a b"}) {
        SCOPED_TRACE(link);
        // The link is set before the screen is made, since the screen has its address from the
        // start, as the check right after its construction shows.
        linkModule()->setLink(fnd::Value(link));
        EXPECT_EQ(URLWithString(link), std::nullopt);
        auto screen = std::make_shared<HVWebLinkViewController>();
        EXPECT_EQ(screen->url(), "");
        screen->loadViewIfNeeded();
        driver.settle();
        // No load has begun, so there is no overlay at all, not merely a hidden one.
        EXPECT_FALSE(screen->hud());
        EXPECT_EQ(screen->webView()->url(), "");
    }
}

TEST_F(WebScreensTest, APageAlertReturnsAtOnceAndPromptsWaitForTheirAnswer) {
    showHost();
    auto screen = std::make_shared<HVWebViewController>();
    screen->setPath("<p>Quiz</p>");
    push(screen);
    ASSERT_TRUE(loaded(*screen, ""));
    auto web = screen->webView();

    // The alert is shown and the call returns while it is up.
    web->runJavaScriptAlertPanelWithMessage("Doors open at nine");
    driver.settle();
    ASSERT_TRUE(driver.find("Doors open at nine"));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.settle();
    EXPECT_FALSE(driver.find("Doors open at nine"));

    // Cancel gives nothing; OK gives the typed text; a second prompt while one waits gives nothing at once.
    std::optional<std::string> nested = std::string("unset");
    // The prompt call does not return until it is answered, so the answer is posted beforehand and
    // runs while the prompt waits in the run loop. Posted after the call, it would come too late.
    fnd::RunLoop::main().post([&] {
        driver.settle();
        EXPECT_TRUE(HVWebView::isPromptWaiting());
        nested = web->runJavaScriptTextInputPanelWithPrompt("Again?", "");
        // This answers the first prompt, since the second was turned away without an alert of its
        // own.
        driver.tap(fnd::localizedString("global_cancel"));
    });
    EXPECT_EQ(web->runJavaScriptTextInputPanelWithPrompt("Your code?", "1234"), std::nullopt);
    EXPECT_EQ(nested, std::nullopt);
    // The waiting flag is reset with the answer, which is what lets the next prompt through.
    EXPECT_FALSE(HVWebView::isPromptWaiting());

    fnd::RunLoop::main().post([&] {
        driver.settle();
        ASSERT_TRUE(driver.find("Your name?"));
        auto field = web->promptAlert()->textFieldAtIndex(0);
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->isSecureTextEntry());
        EXPECT_EQ(field->text(), "") << "the default text is not offered";
        // The tap puts the typing into the field; after it the driver's text goes there.
        driver.tap(driver.screenCenter(*field));
        driver.type("Ada");
        driver.tap(fnd::localizedString("global_ok"));
    });
    // The result is the typed text, and the default "Bob" plays no part in it.
    EXPECT_EQ(web->runJavaScriptTextInputPanelWithPrompt("Your name?", "Bob"), "Ada");
    EXPECT_EQ(web->promptInput(), "Ada");
}

// Following a link first gives the bar both of its buttons, back and close, so the golden image
// covers the fuller state.
TEST_F(WebScreensTest, GoldenModalWebScreenWithItsBarButtons) {
    showHost();
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(base + "index.html");
    screen->setTitle("Tickets");
    host->presentModal(screen);
    driver.wait(1);
    ASSERT_TRUE(loaded(*screen, base + "index.html"));
    screen->webView()->followLink(base + "next.html");
    ASSERT_TRUE(loaded(*screen, base + "next.html"));
    // One more wait after the page is loaded lets the bar and the screen come to rest, so the
    // picture does not catch them in motion.
    driver.wait(1);
    EXPECT_EQ(leftButtons(*screen), (std::vector<std::string>{"back", "close"}));
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "web-screens", "web-modal-portrait"));
}
