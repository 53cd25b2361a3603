#include "AppTestSupport.h"

#include "Base/App/HVCreditsViewController.h"
#include "Base/App/HVEventBriefsViewController.h"
#include "Base/App/HVLoadingWindow.h"
#include "Base/App/HVSplashViewController.h"
#include "Base/App/HVStandaloneViewController.h"
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVEventBrief.h"
#include "Base/Model/HVNotification.h"
#include "Base/Network/HVUploadQueue.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/Net/HTTP.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TextField.h"
#include "tests/Platform/Foundation/Settled.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

const std::string Password = "open sesame";

std::string text(const char* key) {
    return fnd::localizedString(key);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST_F(AppTest, ASingleEventStartsFromShippedDataThroughSplashSponsorAndGatesToTheMenu) {
    useBundleWithDemoEvent([](fnd::Value& data) {
        data.set("password", crypto::md5Hex(Password));
        data.set("distitle", "Terms");
        data.set("discontent", "Be kind to the exhibitors.");
        data.set("spimg", "https://demo.sarvik.example/files/sponsor.png");
        data.set("sptime", 2);
    });
    std::vector<std::string> logLines;
    auto previousSink = fnd::setLogSink([&](std::string_view line) { logLines.emplace_back(line); });
    launch(true);

    // The root is the single-event screen, and it launched its event: the loading window is up.
    EXPECT_TRUE(std::dynamic_pointer_cast<HVStandaloneViewController>(
        app().navigationController()->viewControllers().front()));
    ASSERT_TRUE(app().eventManager());
    EXPECT_EQ(app().eventManager()->eventId(), 42);
    std::set<std::string> texts;
    bool sawWindow = false, importShownAsUnmeasured = true;
    ASSERT_TRUE(waitFor([&] {
        if (auto manager = app().eventManager()) {
            if (auto window = std::dynamic_pointer_cast<HVLoadingWindow>(manager->loadingWindow())) {
                sawWindow = sawWindow || !window->isHidden();
                if (auto panel = window->loadingView()) {
                    texts.insert(panel->label()->text());
                    // The import has no measure: the spinner turns, the progress bar is hidden.
                    if (panel->label()->text().starts_with(text("load_init_data")))
                        importShownAsUnmeasured =
                            importShownAsUnmeasured && panel->progressView()->isHidden();
                }
            }
        }
        return !runner->isBusy();
    }));
    EXPECT_TRUE(sawWindow);
    // The import's text may carry the parser's state on a second line, and a busy machine may show only
    // those states between two looks.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& shown) {
        return shown == text("load") || shown.starts_with(text("load_init_data"));
    })) << texts.size();
    EXPECT_TRUE(importShownAsUnmeasured);
    EXPECT_TRUE(server->requests("/api/data/event").empty()); // the shipped data, no download

    // Splash for a second, then the sponsor for its time, then the password.
    auto event = app().eventManager()->event();
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->disclaimerContent().empty());
    driver().settle();
    EXPECT_TRUE(driver().find("HVSplashViewController.splash"));
    runner->wait(1.1);
    EXPECT_TRUE(driver().find("HVSplashViewController.sponsor"));
    EXPECT_FALSE(shownAlert());
    runner->wait(event->sponsorTimeValue() - 0.2);
    EXPECT_FALSE(shownAlert());
    runner->wait(0.3);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver().dumpTree();
    EXPECT_EQ(alert->title(), app().eventManager()->event()->name());
    EXPECT_EQ(alert->alertViewStyle(), ui::AlertViewStyle::SecureTextInput);
    EXPECT_EQ(alert->cancelButtonIndex(), -1); // a single-event build has no way out

    // A wrong password is refused and asked again.
    alert->textFieldAtIndex(0)->setText("open says me");
    ASSERT_TRUE(driver().tap(text("global_ok")));
    runner->wait(0.5);
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), text("global_password_invalid"));
    ASSERT_TRUE(driver().tap(text("global_ok")));
    runner->wait(0.5);
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), text("global_password_hint"));
    alert->textFieldAtIndex(0)->setText(Password);
    ASSERT_TRUE(driver().tap(text("global_ok")));
    runner->wait(0.5);

    // Then the disclaimer, then the menu.
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), event->disclaimerTitle());
    ASSERT_TRUE(driver().tap(text("global_accept")));
    runner->wait(1.5);
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(isMenu(topScreen()));

    // Only the digest is kept, and the typed password is nowhere in the defaults or the log.
    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(HVSplashViewController::PasswordCheckKey), crypto::md5Hex(Password));
    EXPECT_EQ(defaults.stringForKey(HVSplashViewController::DisclaimerCheckKey),
              crypto::md5Hex(event->disclaimerTitle() + event->disclaimerContent()));
    defaults.synchronize();
    EXPECT_EQ(fileText(defaults.path()).find(Password), std::string::npos);
    fnd::setLogSink(previousSink);
    for (const auto& line : logLines)
        EXPECT_EQ(line.find(Password), std::string::npos) << line;

    // Remembered: the same event again goes from the splash straight to the menu.
    auto manager = app().eventManager();
    app().launchEventId(42);
    EXPECT_EQ(app().eventManager(), manager); // the running event is shown again, not started again
    runner->wait(1.5 + event->sponsorTimeValue());
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(isMenu(topScreen()));
}

// The root of a single-event build reads its launch image only when it draws it (a start covers it with the
// splash at once), and draws the image of the screen as an image view given the image draws it: the shipped
// images of a phone, a pad and a phone they do not fit, and the one drawn with the application's name when
// none is found.
TEST_F(AppTest, TheSingleEventRootDrawsTheLaunchImageOfItsScreenAsAnImageViewWould) {
    ui::Application::shared().addImageSearchPath(resources().string());
    const struct {
        const char* name;
        ui::Device device;
        const char* launchImage;
    } cases[] = {{"phone", ui::Device::iPhone(), "LaunchImage"},
                 {"phone the image does not fit", ui::Device::iPhone6(), "LaunchImage"},
                 {"pad", ui::Device::iPad(), "LaunchImage"},
                 {"none found", ui::Device::iPhone(), "NoSuchLaunchImage"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Value plist = info(true, server->baseURL());
        plist.set("UILaunchImageFile", c.launchImage);
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(plist));
        ui::Driver driver({c.device});
        auto root = std::make_shared<HVStandaloneViewController>();
        auto shown = root->view();
        auto expected = std::make_shared<ui::ImageView>(shown->frame());
        expected->setContentMode(ui::ContentMode::ScaleAspectFit);
        expected->setBackgroundColor(ui::Color::black());
        expected->setImage(HVLaunchImage());
        ASSERT_TRUE(expected->image());
        EXPECT_EQ(expected->image() == ui::imageNamed(HVLaunchImageName()), std::string(c.name) != "none found");
        auto drawn = ui::snapshotImage(*shown), wanted = ui::snapshotImage(*expected);
        ASSERT_TRUE(drawn && wanted);
        ASSERT_EQ(drawn->pixelWidth(), wanted->pixelWidth());
        ASSERT_EQ(drawn->pixelHeight(), wanted->pixelHeight());
        int differ = 0;
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x)
                differ += !(drawn->pixel(x, y) == wanted->pixel(x, y));
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(AppTest, TheDelegateRegistersDefaultsReadsTheServerClockAndFollowsTheLaunchRules) {
    launch(true);
    // The clock is asked once the first frame has been rendered, and not before.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(server->requests("/api/data/timestamp").empty());
    driver().settle();
    ASSERT_TRUE(waitFor([&] { return app().networkTime() != 0 && !runner->isBusy(); }));
    EXPECT_EQ(app().networkTime(), 1'700'000'123);
    EXPECT_EQ(server->requests("/api/data/timestamp").size(), 1u);

    auto& defaults = fnd::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("deviceId_preference"), app().device()->identifier());
    EXPECT_EQ(defaults.stringForKey("version"), "1.0");
    EXPECT_FALSE(defaults.objectForKey("resetdatabase_preference").isNull()); // registered from the bundle
    EXPECT_FALSE(defaults.boolForKey("resetdatabase_preference"));

    // The running event: shown again, no new manager. Nothing: the manager stops and nothing opens.
    ASSERT_TRUE(reachMenu());
    auto manager = app().eventManager();
    ASSERT_TRUE(manager && manager->event());
    app().launchEventId(42);
    EXPECT_EQ(app().eventManager(), manager);
    EXPECT_TRUE(app().navigationController()->presentedViewController());
    runner->wait(2);
    app().launchEventId(std::nullopt);
    EXPECT_FALSE(app().eventManager());
}

// An answer of the server clock that is empty, zero, negative or not a whole number is no clock: the
// application keeps none, as when the request fails. A good answer after them is taken.
TEST_F(AppTest, AServerClockAnswerThatIsNotATimeIsIgnored) {
    struct Case {
        std::string body;
        std::int64_t time;
    };
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"-5", 0}, {"abc", 0}, {"12abc", 0}, {"1.5", 0}, {"1700000456", 1'700'000'456}};
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.body + "\"");
        server->clearFaults();
        eventserver::Fault answer;
        answer.kind = eventserver::Fault::Kind::Envelope;
        answer.pathPrefix = "/api/data/timestamp";
        answer.body = c.body;
        server->addFault(answer);
        launch(true);
        driver().settle();
        ++asked;
        ASSERT_TRUE(waitFor(
            [&] { return server->requests("/api/data/timestamp").size() == asked && !runner->isBusy(); }));
        EXPECT_EQ(app().networkTime(), c.time);
        runner.reset();
    }
}

TEST_F(AppTest, UploadsWaitingWhenTheApplicationEndsGoOutOneAtATimeAfterTheNextStart) {
    launch(true);
    ASSERT_TRUE(runner->idle());
    ASSERT_TRUE(reachMenu());
    ASSERT_TRUE(app().uploadQueue());
    // The stand-in holds the first post; the second waits behind it when the application ends.
    server->addFault({eventserver::Fault::Kind::Stall, "/api/data/photo", 0, "", 0, 1});
    for (const char* name : {"a.jpg", "b.jpg"}) {
        auto path = home / "Documents" / name;
        std::ofstream(path, std::ios::binary) << "JPEG-" << name;
        auto task = std::make_shared<HVUploadTask>();
        task->setFileKey("photo");
        task->setFilePath(path.string());
        task->setPath("api/data/photo");
        task->setParameters({{"idEvent", "42"}});
        task->setHeaders({{"Api-Key", app().config()->apiKey3()}});
        app().uploadQueue()->addTask(task);
    }
    ASSERT_TRUE(waitFor([&] { return server->requests("/api/data/photo").size() == 1; }));
    runner.reset();
    server->clearFaults();

    launch(true);
    ASSERT_TRUE(waitFor([&] {
        auto queue = app().uploadQueue();
        return queue && queue->queue().empty() && !queue->isUploading();
    }));
    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 3u); // the held one, then a again, then b
    EXPECT_NE(requests[1].body.find("JPEG-a.jpg"), std::string::npos);
    EXPECT_NE(requests[2].body.find("JPEG-b.jpg"), std::string::npos);
    for (const auto& request : {requests[1], requests[2]})
        EXPECT_EQ(request.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(home / "Documents" / "a.jpg"));
}

TEST_F(AppTest, ARequestToAServerThatNeverAnswersRunsOutHeadlessAndTheRunGoesOn) {
    // A run that takes work longer than a second for stuck, so that the test is short.
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info(true, server->baseURL())));
    runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60, 1});
    runner->launch();
    ASSERT_TRUE(runner->idle());
    server->addFault({eventserver::Fault::Kind::Stall, "/never", 0, "", 0, -1});
    std::optional<net::Error> ended;
    bool done = false;
    net::Request request;
    request.url = server->baseURL() + "/never";
    request.timeout = 2;
    net::TransferCallbacks callbacks;
    callbacks.completion = [&](const std::optional<net::Error>& error) {
        ended = error;
        done = true;
    };
    auto transfer = net::Transfer::start(std::move(request), std::move(callbacks));
    // Its deadline counts while the run waits for it: idle ends with the transfer, timed out.
    EXPECT_TRUE(runner->idle());
    ASSERT_TRUE(done);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, net::ErrorTimedOut);
    server->clearFaults();
}

// Work held past the stuck limit moves the virtual clock while it is held, as a slow import on a busy machine
// does. What it hands on when it ends (a start's timers) counts from where the clock then stood: the slice in
// which it ends is not charged for the wait before it.
TEST_F(AppTest, WorkHeldPastTheStuckLimitHandsOnWithTheClockStandingStill) {
    // No grace for work that stands still: the first slice in which nothing begins or ends moves the clock.
    runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60, 0});
    fnd::PendingWork work("held work");
    const auto clock = fnd::Clock::current();
    const double start = clock->now();
    std::optional<double> handedOn;
    std::atomic<bool> clockMoved{false};
    work.begin();
    // The work is held until the runner has counted it stuck and moved the clock; then it hands on to the
    // main loop, which ends it there, as a queue's completion does.
    std::thread held([&] {
        clockMoved.wait(false);
        fnd::RunLoop::main().post([&] {
            handedOn = clock->now();
            work.end();
        });
    });
    const bool ran = runner->runUntil(
        [&] {
            if (!clockMoved && clock->now() > start) {
                clockMoved = true;
                clockMoved.notify_one();
            }
            return handedOn && work.count() == 0;
        },
        60);
    if (!clockMoved) {
        clockMoved = true;
        clockMoved.notify_one();
    }
    held.join();
    fnd::RunLoop::main().runUntilIdle(); // what the held work handed on has run, whatever the run found
    ASSERT_TRUE(ran);
    EXPECT_GT(*handedOn, start);
    EXPECT_EQ(clock->now(), *handedOn);
}

TEST_F(AppTest, AResetRequestWipesOnlyTheApplicationsFoldersAndStartsAgain) {
    launch(true);
    ASSERT_TRUE(runner->idle());
    ASSERT_TRUE(reachMenu());
    auto documents = std::filesystem::path(app().config()->documentPath());
    auto caches = std::filesystem::path(app().config()->cachePath());
    EXPECT_EQ(documents, home / "Documents" / "Sarvik");
    std::ofstream(documents / "note.txt") << "x";
    ASSERT_TRUE(std::filesystem::exists(caches / "42"));
    std::ofstream(home / "Documents" / "keep.txt") << "not ours";
    auto oldNavigation = app().navigationController();

    fnd::UserDefaults::standard().setBool(true, "resetdatabase_preference");
    ui::Application::shared().enterBackground();
    ui::Application::shared().enterForeground();
    runner->wait(0.5);
    ASSERT_TRUE(runner->idle());
    EXPECT_NE(app().navigationController(), oldNavigation);
    EXPECT_FALSE(std::filesystem::exists(documents / "note.txt"));
    EXPECT_TRUE(std::filesystem::exists(documents));
    EXPECT_TRUE(std::filesystem::exists(home / "Documents" / "keep.txt"));
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey("resetdatabase_preference"));
    // The new root launched the event again, from the shipped data into a new store.
    EXPECT_TRUE(app().eventManager() && app().eventManager()->event());
}

namespace {

// The demo event published under another identifier, with a catalogue entry of its own.
eventserver::EventContent demoAs(std::int64_t id, const std::string& name, const std::string& start,
                                 const std::string& password = "") {
    std::string error;
    auto content = eventserver::EventServer::loadEventFolder(AppTest::resources() / "Event42", &error);
    EXPECT_TRUE(content) << error;
    fnd::Value json = fnd::parseJSON(content->eventJSON);
    fnd::Value event = json["event"];
    fnd::Value data = event["data"];
    data.set("id", id);
    data.set("name", name);
    data.set("start", start);
    data.set("city", "Lyon");
    if (!password.empty())
        data.set("password", crypto::md5Hex(password));
    event.set("data", data);
    event.set("id", id);
    json.set("event", event);
    content->eventJSON = json.toJSON();
    fnd::Value modules = fnd::parseJSON(content->modulesJSON);
    fnd::Value infos = modules["infos"];
    infos.set("id", id);
    infos.set("name", name);
    modules.set("infos", infos);
    content->modulesJSON = modules.toJSON();
    content->briefJSON = data.toJSON();
    content->filesFolder.clear();
    return *content;
}

// The navigation bar shows its title and buttons in the text colour over the background colour.
void expectNavigationBarColours(const ui::NavigationBar& bar, const gfx::Color& text,
                                const gfx::Color& background) {
    EXPECT_EQ(bar.barTintColor(), std::optional<gfx::Color>(background));
    EXPECT_EQ(bar.tintColor(), text);
    auto title = bar.titleTextAttributes().find(gfx::attr::ForegroundColor);
    ASSERT_NE(title, bar.titleTextAttributes().end());
    EXPECT_EQ(std::get<gfx::Color>(title->second), text);
}

std::vector<std::string> names(HVEventBriefsViewController& screen) {
    std::vector<std::string> result;
    for (const auto& brief : screen.shownBriefs())
        result.push_back(brief->name());
    return result;
}

} // namespace

TEST_F(AppTest, TheCatalogueListsSearchesSortsKeepsHistoryAndOpensEvents) {
    server->publish(43, demoAs(43, "Harbour Fair", "2030-05-02T09:00:00+0200", "boat"));
    server->publish(44, demoAs(44, "Zoo Expo", "2030-03-01T09:00:00+0200"));
    server->publish(45, demoAs(45, "Apple Days", "2030-09-01T09:00:00+0200"));
    launch(false);
    auto screen = std::dynamic_pointer_cast<HVEventBriefsViewController>(topScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->shownBriefs().size() == 3; }));
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Apple Days", "Harbour Fair", "Zoo Expo"}));

    // The lock shows on the event whose password was never typed.
    driver().settle();
    auto locks = driver().findAll("Locked");
    EXPECT_EQ(locks.size(), 1u);

    // Sort modes: by date, then history (nothing launched yet).
    screen->sort(HVEventBriefsViewController::SortByDate);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Zoo Expo", "Harbour Fair", "Apple Days"}));
    screen->sort(HVEventBriefsViewController::SortByHistory);
    EXPECT_TRUE(names(*screen).empty());
    screen->sort(HVEventBriefsViewController::SortByName);

    // Local search: short texts wait half a second.
    screen->setSearchText("zoo");
    EXPECT_EQ(names(*screen).size(), 3u);
    runner->wait(0.6);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Zoo Expo"}));
    // A server search by code shows the event found.
    screen->setSearchText("#43");
    screen->searchButtonClicked();
    ASSERT_TRUE(waitFor([&] { return screen->searchBar()->text() == "Harbour Fair"; }));
    EXPECT_EQ(server->requests("/api/data/events").back().formValues()["search"], "#43");
    runner->wait(0.1);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Harbour Fair"}));
    screen->setSearchText("");

    // Launching downloads the event from the stand-in and opens its menu.
    runner->wait(0.1);
    ASSERT_TRUE(driver().tap("Zoo Expo"));
    ASSERT_TRUE(app().eventManager());
    EXPECT_EQ(app().eventManager()->eventId(), 44);
    ASSERT_TRUE(runner->idle());
    EXPECT_EQ(server->requests("/api/data/event").size(), 1u);
    EXPECT_TRUE(reachMenu());

    // Back to the catalogue: the manager stops. The same event again opens without a download.
    app().navigationController()->popToRootViewController(false);
    runner->wait(0.5);
    EXPECT_FALSE(app().eventManager());
    screen->sort(HVEventBriefsViewController::SortByHistory);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Zoo Expo"}));
    runner->wait(0.1);
    screen->tableView()->userSelectRow({0, 0});
    ASSERT_TRUE(app().eventManager());
    ASSERT_TRUE(runner->idle());
    EXPECT_TRUE(reachMenu());
    EXPECT_EQ(server->requests("/api/data/event").size(), 1u);
    app().navigationController()->popToRootViewController(false);
    runner->wait(0.5);

    // Pruning: a full refresh drops what the server no longer lists, except the history.
    server->addFault({eventserver::Fault::Kind::Envelope, "/api/data/events", 0,
                      R"({"events":[{"id":45,"name":"Apple Days"}]})", 0, 1});
    screen->sort(HVEventBriefsViewController::SortByName);
    screen->getEventsClicked();
    ASSERT_TRUE(waitFor([&] { return screen->shownBriefs().size() == 2; }));
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Apple Days", "Zoo Expo"}));
    screen->sort(HVEventBriefsViewController::SortByHistory);
    screen->clearHistory();
    EXPECT_TRUE(names(*screen).empty());
    server->addFault({eventserver::Fault::Kind::Envelope, "/api/data/events", 0,
                      R"({"events":[{"id":45,"name":"Apple Days"}]})", 0, 1});
    screen->sort(HVEventBriefsViewController::SortByName);
    screen->getEventsClicked();
    ASSERT_TRUE(waitFor([&] { return screen->shownBriefs().size() == 1; }));
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"Apple Days"}));
}

TEST_F(AppTest, TheCatalogueTakesItsColoursOnItsBarsEachTimeItAppears) {
    const gfx::Color background = color("1D3557");
    // A light text colour would vanish on the white tool bar: the sort control then takes the background's.
    const struct {
        const char* text;
        gfx::Color sortTint;
    } cases[] = {{"FFFFFF", background}, {"7A1F2B", color("7A1F2B")}};
    for (const auto& colours : cases) {
        SCOPED_TRACE(colours.text);
        fnd::Value plist = info(false, server->baseURL());
        fnd::Value sarvik = plist["Sarvik"];
        fnd::Value briefs = sarvik["briefs"];
        briefs.set("backgroundColor", fnd::Value("1D3557"));
        briefs.set("textColor", fnd::Value(colours.text));
        sarvik.set("briefs", briefs);
        plist.set("Sarvik", sarvik);
        runner.reset();
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(plist));
        runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60});
        runner->launch();
        auto screen = std::dynamic_pointer_cast<HVEventBriefsViewController>(topScreen());
        ASSERT_TRUE(screen);
        auto navigation = app().navigationController();
        auto check = [&] {
            expectNavigationBarColours(navigation->navigationBar(), color(colours.text), background);
            EXPECT_EQ(navigation->toolbar().tintColor(), background);
            EXPECT_EQ(navigation->toolbar().barTintColor(), std::optional<gfx::Color>(gfx::Color::white()));
            EXPECT_EQ(screen->sortingSegmentedControl()->tintColor(), colours.sortTint);
            EXPECT_FALSE(navigation->isToolbarHidden());
        };
        check();
        // A screen pushed over it colours the bars its own way; back on it, the catalogue's colours return.
        auto other = std::make_shared<ui::ViewController>();
        navigation->pushViewController(other, false);
        driver().settle();
        navigation->navigationBar().setBarTintColor(gfx::Color::rgb(1, 0, 0));
        navigation->navigationBar().setTintColor(gfx::Color::rgb(0, 1, 0));
        navigation->toolbar().setTintColor(gfx::Color::rgb(0, 0, 1));
        navigation->popViewController(false);
        driver().settle();
        check();
    }
}

TEST_F(AppTest, TheCreditsTakeTheirColoursOnOpaqueBarsWhileTheyAreShown) {
    launch(false);
    auto screen = std::dynamic_pointer_cast<HVEventBriefsViewController>(topScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver().tap("Credits")) << driver().lastError();
    driver().wait(1);
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(modal);
    ASSERT_TRUE(std::dynamic_pointer_cast<HVCreditsViewController>(modal->topViewController()));
    // The shipped configuration: text 1D3557 on F1FAEE.
    const gfx::Color text = color("1D3557"), background = color("F1FAEE");
    auto& bar = modal->navigationBar();
    EXPECT_FALSE(bar.isTranslucent());
    EXPECT_FALSE(modal->toolbar().isTranslucent());
    expectNavigationBarColours(bar, text, background);
    EXPECT_EQ(modal->toolbar().tintColor(), text);
    EXPECT_EQ(modal->toolbar().barTintColor(), std::optional<gfx::Color>(background));
    EXPECT_FALSE(modal->isToolbarHidden());

    // Closed, the bars are see-through again and the tool bar gone.
    ASSERT_TRUE(driver().tap("close")) << driver().lastError();
    driver().wait(1);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(bar.isTranslucent());
    EXPECT_TRUE(modal->toolbar().isTranslucent());
    EXPECT_TRUE(modal->isToolbarHidden());
}

TEST_F(AppTest, AnEventThatFailsToStartOffersARetry) {
    server->publish(44, demoAs(44, "Zoo Expo", "2030-03-01T09:00:00+0200"));
    launch(false);
    auto screen = std::dynamic_pointer_cast<HVEventBriefsViewController>(topScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->shownBriefs().size() == 1; }));
    server->addFault({eventserver::Fault::Kind::Status, "/api/data/event", 500, R"({"error":"down"})", 0, 1});
    app().launchEventId(44);
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }));
    auto alert = shownAlert();
    // The connection was fine: the server failed, and the visitor is told so.
    EXPECT_EQ(alert->message(), text("err_server_failed"));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), text("global_cancel"));
    ASSERT_TRUE(driver().tap(text("global_retry")));
    // The retry downloads the event again and opens it.
    ASSERT_TRUE(
        waitFor([&] { return server->requests("/api/data/event").size() == 2 && !runner->isBusy(); }));
    ASSERT_TRUE(app().eventManager() && app().eventManager()->event());
    EXPECT_TRUE(reachMenu());
}

TEST_F(AppTest, ALaunchPushIsReadAsARemoteNotificationAndOpensItsEvent) {
    server->publish(44, demoAs(44, "Zoo Expo", "2030-03-01T09:00:00+0200"));
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info(false, server->baseURL())));
    runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60});
    HVAppDelegate::LaunchOptions options;
    options.remoteNotification =
        fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"alert", "Doors open at nine"}})},
                                {"a", fnd::Value::dictionary({{"a1", "44"}, {"a7", "push-1"}})}});
    runner->launch(options);
    // A multi-event build opens the push's event, and its manager holds the push for the menu.
    ASSERT_TRUE(app().eventManager());
    EXPECT_EQ(app().eventManager()->eventId(), 44);
    auto notification = app().eventManager()->notification();
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->message(), "Doors open at nine");
    EXPECT_EQ(notification->id(), "push-1");
    EXPECT_FALSE(app().notification());
    ASSERT_TRUE(runner->idle());
    EXPECT_TRUE(app().eventManager()->event());
    runner->wait(1); // the loading window's fade keeps it alive until it ends
}

TEST_F(AppTest, TheNoNetworkNoticeOffersToStopRemindingAndGoesAwayInTheBackground) {
    launch(true);
    ASSERT_TRUE(runner->idle());
    ASSERT_TRUE(reachMenu());
    auto manager = app().eventManager();
    ASSERT_TRUE(manager);
    app().eventManagerUpdateFailedNoNetwork(*manager);
    auto alert = app().networkAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 2);
    EXPECT_EQ(alert->message(), text("warn_network"));
    // "OK, do not remind me": silenced from now on.
    alert->buttonTapped(alert->firstOtherButtonIndex());
    EXPECT_FALSE(app().networkAlert());
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(HVEventManagerDoNotShowNetworkAlertView));
    fnd::UserDefaults::standard().setBool(false, HVEventManagerDoNotShowNetworkAlertView);

    // Going to the background withdraws the notice without silencing it.
    app().eventManagerUpdateFailedNoNetwork(*manager);
    ASSERT_TRUE(app().networkAlert());
    ui::Application::shared().enterBackground();
    EXPECT_FALSE(app().networkAlert());
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(HVEventManagerDoNotShowNetworkAlertView));
    ui::Application::shared().enterForeground();
    runner->wait(0.5);
}
