/*
 * Follows a deep link from text to effect. HVURLHandler::handlerWithURLString checks the link and
 * its encrypted "q" and returns a handler of the route's type, or null with nothing run. Calling
 * handle() then asks the global host for the application state, the running event and the top
 * screen, and so acts, waits as the pending link or asks for another event. Both steps read global
 * state, so the fixture installs the configuration and the host before a test makes its first
 * link. Captured log lines tell the reasons for refusal apart.
 */
#include "Base/App/HVURLHandler.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitExhibitor.h"
#include "Base/Model/HVVisitModule.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <gtest/gtest.h>

namespace {

// The 32 bytes count down from 200 to 169, so all differ and a shifted or reversed key would not
// match. The fixture puts the same bytes into the configuration, which lets link() encrypt what
// the handlers can read.
const std::vector<std::uint8_t> key = [] {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(200 - i);
    return bytes;
}();

// Records navigation as text in call order, so one comparison covers the target, its id and the
// sequence.
struct Screen : HVURLHandlerScreen {
    std::vector<std::string> calls;
    void goToEventWithId(std::optional<std::int64_t> id) override {
        // A missing id is written as "none", which keeps it apart from an event whose id is 0.
        calls.push_back("event " + (id ? std::to_string(*id) : std::string("none")));
    }
    void goToExhibitorId(std::int64_t id) override { calls.push_back("exhibitor " + std::to_string(id)); }
    void goToSchedulerNow() override { calls.push_back("now"); }
};

// The defaults let a link act at once: the application is active, a screen is on top and event 42
// runs, the same id as in the configuration.
struct Host : HVURLHandlerHost {
    HVApplicationState state = HVApplicationState::Active;
    std::shared_ptr<HVURLHandler> pending;
    std::optional<std::int64_t> running = 42;
    // Null unless a test sets it, independently of the running id. Only the visit test needs a
    // real event, since it changes stored objects.
    std::shared_ptr<HVEvent> event;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::vector<std::string> alerts;
    // Holds the callback of the latest alert. A test calls it with a button index to play the
    // user's answer.
    std::function<void(std::size_t)> dismiss;
    std::vector<std::pair<std::string, fnd::Value>> notifications;
    std::vector<std::shared_ptr<HVSplashURLHandler>> sponsors;

    HVApplicationState applicationState() const override { return state; }
    void setUrlHandler(std::shared_ptr<HVURLHandler> handler) override { pending = std::move(handler); }
    std::optional<std::int64_t> runningEventId() const override { return running; }
    std::shared_ptr<HVEvent> runningEvent() const override { return event; }
    std::shared_ptr<HVURLHandlerScreen> topViewController() override { return screen; }
    void showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>& handler) override {
        sponsors.push_back(handler);
    }
    void showAlert(const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons,
                   std::function<void(std::size_t)> dismissed) override {
        std::string text = title + "|" + message;
        for (const auto& button : buttons)
            text += "|" + button;
        alerts.push_back(text);
        dismiss = std::move(dismissed);
    }
    void presentLocalNotification(const std::string& message, const fnd::Value& userInfo) override {
        notifications.emplace_back(message, userInfo);
    }
};

class URLHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event id here is the application id that a link's path must start with. The key is
        // stored as Base64 text, next to it under "secrets".
        auto secrets = fnd::Value::dictionary({{"deepLinkKey", fnd::base64Encode(key)}});
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary(
            {{"Sarvik", fnd::Value::dictionary({{"eventId", 42}, {"secrets", secrets}})}})));
        HVURLHandler::setHost(host);
        // The sink captures the fixture, so TearDown has to restore the earlier one before the log
        // list is destroyed.
        previousSink = fnd::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        fnd::setLogSink(previousSink);
        HVURLHandler::setHost(nullptr);
        HVAppConfig::setCurrent(nullptr);
    }

    // A link whose "q" carries the JSON text, encrypted under the configured key and percent-escaped.
    static std::string link(const std::string& path, const std::string& plain) {
        // The encrypted text can contain "+", "=" and "/", which have meanings of their own in a
        // URL. Escaped, "a+b/c=" becomes "a%2Bb%2Fc%3D" and survives the parsing of the query.
        std::string payload = AES256EncryptedString(plain, key);
        std::string escaped;
        for (char c : payload)
            escaped += c == '+'   ? std::string("%2B")
                       : c == '=' ? std::string("%3D")
                       : c == '/' ? "%2F"
                                  : std::string(1, c);
        return "sarvik://open/" + path + "?q=" + escaped;
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::vector<std::string> logLines;
    fnd::LogSink previousSink;
};

} // namespace

TEST_F(URLHandlerTest, RouteKeysAndApplicationIds) {
    // The first component, the application id, is left out. The others are joined with a capital
    // at each join and the rest of the word in lower case, so "scheduler" and "NOW" give
    // "schedulerNow". A route that is a single component keeps its inner capitals.
    EXPECT_EQ(HVURLHandler::pathFromComponents({"42", "exhibitor", "details"}), "exhibitorDetails");
    EXPECT_EQ(HVURLHandler::pathFromComponents({"42", "scheduler", "NOW"}), "schedulerNow");
    EXPECT_EQ(HVURLHandler::pathFromComponents({"42", "exhibitorDetails"}), "exhibitorDetails");

    const std::string q = R"({"eventId":42,"params":{"entityId":7,"addToVisit":true}})";
    // Both spellings of the route must lead to the same handler type with the same parameters.
    for (const char* path : {"42/exhibitor/details", "42/exhibitorDetails"}) {
        auto handler = std::dynamic_pointer_cast<HVExhibitorDetailsURLHandler>(
            HVURLHandler::handlerWithURLString(link(path, q)));
        ASSERT_TRUE(handler) << path;
        EXPECT_EQ(handler->exhibitorId(), 7);
        EXPECT_TRUE(handler->addToVisit());
        // Two ids that happen to be equal here: eventId() comes from the encrypted payload,
        // appId() from the path.
        EXPECT_EQ(handler->eventId(), 42);
        EXPECT_EQ(handler->appId(), 42);
    }
    // In order: another application's id, no route, an unknown route, a foreign scheme, text that
    // is no link, and the scheme in upper case. The first three carry a valid payload, so the path
    // alone is what refuses them.
    for (const std::string& refused :
         {link("43/exhibitorDetails", q), link("42", q), link("42/unknownRoute", q),
          std::string("other://open/42/exhibitorDetails"), std::string("not a link"),
          std::string("SARVIK://open/42/exhibitorDetails")})
        EXPECT_FALSE(HVURLHandler::handlerWithURLString(refused)) << refused;

    // With neither an event id nor a key configured, even the link accepted above is refused.
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary()));
    EXPECT_FALSE(HVURLHandler::handlerWithURLString(link("42/exhibitorDetails", q)));
}

TEST_F(URLHandlerTest, MissingPayloadsGiveNoQueryAndDamagedOnesAreRefused) {
    auto bare = HVURLHandler::handlerWithURLString("sarvik://open/42/schedulerNow");
    ASSERT_TRUE(bare);
    // Having no "q" at all is allowed and gives a null query. An empty "q" is a different case and
    // is refused further down.
    EXPECT_TRUE(bare->query().isNull());
    EXPECT_FALSE(bare->eventId());
    EXPECT_TRUE(bare->parameters().isNull());
    // Without an event it never acts: it waits as the pending link each time it is tried.
    bare->handle();
    EXPECT_EQ(host->pending, bare);
    // The payload is what names the event, so without one the screen is asked to open no
    // particular event.
    EXPECT_EQ(host->screen->calls, std::vector<std::string>{"event none"});

    // A query pair that is not valid percent-encoding refuses the link: it would run without its parameters.
    for (const std::string unreadable : {"q=%%%", "q=%%%%", "q%ZZ=x", "a=1&q=%C3"}) {
        // Cleared for each text because the comparison below expects exactly one line.
        logLines.clear();
        EXPECT_FALSE(HVURLHandler::handlerWithURLString("sarvik://open/42/splash?" + unreadable))
            << unreadable;
        EXPECT_EQ(logLines,
                  std::vector<std::string>{"A link to splash was refused: its query cannot be read"});
    }
    // A "q" that does not decrypt into a JSON object never runs its handler.
    const std::string good = AES256EncryptedString(R"({"eventId":42})", key);
    // The entries fail at different stages: nothing to decrypt, too little of it, a text cut off
    // early or near its end, and finally two that decrypt properly but hold an array or no JSON.
    const std::string damaged[] = {"",
                                   "AAAA",
                                   good.substr(0, 20),
                                   good.substr(0, good.size() - 8),
                                   AES256EncryptedString("[1,2]", key),
                                   AES256EncryptedString("not json", key)};
    for (const auto& payload : damaged) {
        logLines.clear();
        EXPECT_FALSE(HVURLHandler::handlerWithURLString("sarvik://open/42/schedulerNow?q=" + payload))
            << payload;
        // A failed payload logs two lines. The second is the refusal and is compared in full,
        // while the wording of the first is left open.
        ASSERT_EQ(logLines.size(), 2u) << payload;
        EXPECT_EQ(logLines[1], "A link to schedulerNow was refused: its query cannot be read");
    }
    // Unescaped padding is lost from the query pair and the payload still decrypts.
    auto unescaped = HVURLHandler::handlerWithURLString("sarvik://open/42/schedulerNow?q=" + good);
    ASSERT_TRUE(unescaped);
    EXPECT_EQ(unescaped->eventId(), 42);
}

TEST_F(URLHandlerTest, ParametersOfTheWrongTypeReadAsAbsent) {
    // Wrong types do not refuse this link. The event id as text, the entity id as an array and the
    // flag as "yes" each read as missing, and the handler is still made.
    auto handler = std::dynamic_pointer_cast<HVExhibitorDetailsURLHandler>(HVURLHandler::handlerWithURLString(
        link("42/exhibitorDetails", R"({"eventId":"42","params":{"entityId":[7],"addToVisit":"yes"}})")));
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler->eventId());
    EXPECT_FALSE(handler->exhibitorId());
    EXPECT_FALSE(handler->addToVisit());

    auto splash = std::dynamic_pointer_cast<HVSplashURLHandler>(HVURLHandler::handlerWithURLString(
        link("42/splash", R"({"eventId":42,"params":{"url":"http://h/p.png,http://h/l.png","time":2.5,
              "tap":"sarvik://open/42/schedulerNow","complete":5}})")));
    ASSERT_TRUE(splash);
    // Two addresses separated by a comma stay one text here; the handler does not split them for
    // its caller.
    EXPECT_EQ(splash->image(), "http://h/p.png,http://h/l.png");
    EXPECT_DOUBLE_EQ(splash->duration(), 2.5);
    // The nested link is parsed into a handler of its own. It has no "q", so it can stand in the
    // JSON as it is.
    ASSERT_TRUE(splash->tap());
    EXPECT_EQ(splash->tap()->type(), "schedulerNow");
    // A number is no link, so "complete" gives no handler and the splash is still accepted.
    EXPECT_FALSE(splash->complete());
    splash->handle();
    ASSERT_EQ(host->sponsors.size(), 1u);
    EXPECT_EQ(host->sponsors.front(), splash);

    // An array in place of the parameters reads as none, although the payload around it is valid.
    auto params =
        HVURLHandler::handlerWithURLString(link("42/notification", R"({"eventId":42,"params":[1]})"));
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->parameters().isNull());
}

TEST_F(URLHandlerTest, LinksOfTheRunningEventActAndOthersLaunchTheirEvent) {
    auto exhibitor = HVURLHandler::handlerWithURLString(
        link("42/exhibitorDetails", R"({"eventId":42,"params":{"entityId":7}})"));
    exhibitor->handle();
    // The payload's event is the running one, so the link acts at once and nothing is left
    // waiting.
    EXPECT_EQ(host->screen->calls, std::vector<std::string>{"exhibitor 7"});
    EXPECT_FALSE(host->pending);

    // The path still carries 42, or the link would be refused. The 43 in the payload is what sends
    // it to another event.
    auto elsewhere = HVURLHandler::handlerWithURLString(link("42/schedulerNow", R"({"eventId":43})"));
    elsewhere->handle();
    EXPECT_EQ(host->screen->calls.back(), "event 43");
    // Two things must happen together: the screen is asked for event 43, and the link is kept so
    // that it can run there.
    EXPECT_EQ(host->pending, elsewhere);
    // Once that event runs, the pending link acts.
    host->running = 43;
    // The test plays the application's part by changing the running id and then trying the pending
    // link again.
    host->pending->handle();
    EXPECT_EQ(host->screen->calls.back(), "now");

    // While inactive a link only waits.
    host->pending.reset();
    host->state = HVApplicationState::Background;
    exhibitor->handle();
    EXPECT_EQ(host->pending, exhibitor);
    // Still the three earlier calls, "exhibitor 7", "event 43" and "now": the background attempt
    // added none.
    EXPECT_EQ(host->screen->calls.size(), 3u);

    // Without a screen of the application on top the link is dropped.
    host->state = HVApplicationState::Active;
    // The host now returns a null screen while the application is active. Pending is emptied
    // first, so the check below can see whether the link was stored again.
    host->screen.reset();
    host->pending.reset();
    exhibitor->handle();
    EXPECT_FALSE(host->pending);
}

TEST_F(URLHandlerTest, NotificationLinksAlertOrBecomeLocalNotifications) {
    // A whole encrypted link is pasted into the JSON text below. This works because its escaped
    // form contains no quote or backslash.
    const std::string tapLink = link("42/schedulerNow", R"({"eventId":42})");
    const std::string plain =
        R"({"eventId":42,"params":{"title":"Hi","message":"Talk soon","tap":")" + tapLink + R"("}})";
    auto withTap = std::dynamic_pointer_cast<HVNotificationURLHandler>(
        HVURLHandler::handlerWithURLString(link("42/notification", plain)));
    ASSERT_TRUE(withTap);
    withTap->handle();
    ASSERT_EQ(host->alerts.size(), 1u);
    // A tap link adds a second button, show, at index 1. The message without one further down has
    // a single button.
    EXPECT_EQ(host->alerts[0], "Hi|Talk soon|" + fnd::localizedString("global_dismiss") + "|" +
                                   fnd::localizedString("global_show"));
    // While the alert is open handler() returns the object itself. It is null after the answer,
    // though the test still holds the object, so the reference is cleared on purpose and does not
    // merely expire.
    EXPECT_EQ(withTap->handler(), withTap);
    host->dismiss(1);
    EXPECT_EQ(host->screen->calls, std::vector<std::string>{"now"});
    EXPECT_FALSE(withTap->handler());

    auto plainMessage = HVURLHandler::handlerWithURLString(
        link("42/notification", R"({"eventId":42,"params":{"title":"T","message":"M"}})"));
    plainMessage->handle();
    EXPECT_EQ(host->alerts.back(), "T|M|" + fnd::localizedString("global_ok"));
    host->dismiss(0);

    // Unlike other links, a notification does not wait while the application is inactive. It turns
    // into a local notification, and nothing is left pending.
    host->state = HVApplicationState::Inactive;
    withTap->handle();
    ASSERT_EQ(host->notifications.size(), 1u);
    EXPECT_EQ(host->notifications[0].first, "Talk soon");
    // The tap travels as the original link text, not as a handler, so it can be parsed afresh when
    // the notification is opened.
    EXPECT_EQ(host->notifications[0].second["tap"], fnd::Value(tapLink));
    EXPECT_FALSE(host->pending);
}

TEST_F(URLHandlerTest, ExhibitorLinksAddToTheVisitOnce) {
    // The context works on the coordinator's store, so the in-memory store is added before the
    // context is created.
    auto coordinator = store::Coordinator::create(eventModel());
    ASSERT_TRUE(coordinator->addInMemoryStore());
    auto context = store::Context::create(coordinator);
    // Builds the least a visit needs: event 42 as the running one, a module named "visit" that
    // belongs to it, and exhibitor 7. The test creates no visit itself.
    host->event = HVEvent::insertInManagedObjectContext(*context);
    host->event->setIdValue(42);
    auto visitModule = HVVisitModule::insertInManagedObjectContext(*context);
    visitModule->setName("visit");
    visitModule->setEvent(host->event);
    auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
    exhibitor->setIdValue(7);

    const std::string q = R"({"eventId":42,"params":{"entityId":7,"addToVisit":1}})";
    // The flag is the number 1 here and counts as true. The second pass finds the exhibitor
    // already planned: the list stays at one entry, yet the screen is opened both times.
    for (int time = 0; time < 2; ++time)
        HVURLHandler::handlerWithURLString(link("42/exhibitor/details", q))->handle();
    ASSERT_EQ(visitModule->visit()->exhibitors().size(), 1u);
    EXPECT_EQ(visitModule->visit()->exhibitors().front()->exhibitor(), exhibitor);
    EXPECT_EQ(host->screen->calls, (std::vector<std::string>{"exhibitor 7", "exhibitor 7"}));

    // Without "addToVisit", or for an exhibitor the event lacks, the plan stays as it is.
    HVURLHandler::handlerWithURLString(link("42/exhibitorDetails", R"({"eventId":42,"params":{"entityId":8,
        "addToVisit":true}})"))
        ->handle();
    EXPECT_EQ(visitModule->visit()->exhibitors().size(), 1u);
    // The entry is removed first, because with it in place the list would hold one exhibitor
    // whether or not the next link added anything.
    context->deleteObject(exhibitor->visit());
    HVURLHandler::handlerWithURLString(
        link("42/exhibitorDetails", R"({"eventId":42,"params":{"entityId":7}})"))
        ->handle();
    EXPECT_TRUE(visitModule->visit()->exhibitors().empty());
    EXPECT_FALSE(exhibitor->visit());
}

TEST_F(URLHandlerTest, LinksOutOfRangeAreRefused) {
    // Too long: refused on its length, before anything reads it.
    const std::string base = "sarvik://open/42/schedulerNow?p=";
    // Filled up so that the whole link, not just the parameter, has exactly the greatest length
    // allowed. The unused "p" parameter does no harm.
    const std::string longest = base + std::string(HVURLHandler::maxLinkLength - base.size(), 'x');
    EXPECT_TRUE(HVURLHandler::handlerWithURLString(longest));
    // One byte over the limit checks the boundary, and ten megabytes checks a size far beyond it.
    // The logged number is the length of the entire link.
    for (std::size_t size : {HVURLHandler::maxLinkLength + 1, std::size_t(10) * 1024 * 1024}) {
        logLines.clear();
        EXPECT_FALSE(HVURLHandler::handlerWithURLString(base + std::string(size - base.size(), 'x'))) << size;
        EXPECT_EQ(logLines, std::vector<std::string>{"A link of " + std::to_string(size) +
                                                     " bytes was refused unread"});
    }

    // A splash image that is not a web address, or a time that is not finite and positive; a number written
    // as text reads as the number, and a time longer than a sponsor stays is cut to that.
    struct Case {
        // The members of the "params" object, without its braces. Duration is the value expected
        // of an accepted splash, and 0 is what one without a usable time reports.
        std::string params;
        bool accepted;
        double duration = 0;
    };
    // Schemes match in either case, and one bad address refuses the whole list. Text is read as a
    // leading number, so " 2.5s" gives 2.5 while "soon" gives none and is refused; true counts as
    // no time at all. At the top, 3e38 still fits a float and is cut to 60, whereas 1e39 lies
    // beyond the float maximum of about 3.4e38 and is refused, not cut.
    const Case cases[] = {
        {R"("url":"https://h/p.png","time":0.5)", true, 0.5},
        {R"("url":"HTTP://h/p.png,https://h/l.png")", true},
        {R"("time":3)", true, 3},
        {R"("time":"5")", true, 5},
        {R"("time":" 2.5s")", true, 2.5},
        {R"("time":60)", true, 60},
        {R"("time":3e38)", true, 60},
        {R"("time":"3e38")", true, 60},
        {R"("time":true)", true},
        {R"("url":"file:///etc/passwd","time":2)", false},
        {R"("url":"FILE:///etc/passwd")", false},
        {R"("url":"http://h/p.png,file:///etc/passwd")", false},
        {R"("url":"/etc/passwd")", false},
        {R"("url":"data:image/png;base64,AAAA")", false},
        {R"("time":-1)", false},
        {R"("time":0)", false},
        {R"("time":"soon")", false},
        {R"("time":"-4")", false},
        {R"("time":1e39)", false},
        {R"("time":"1e39")", false},
        {R"("time":-1e39)", false},
    };
    for (const Case& c : cases) {
        logLines.clear();
        auto handler = HVURLHandler::handlerWithURLString(
            link("42/splash", R"({"eventId":42,"params":{)" + c.params + "}}"));
        EXPECT_EQ(handler != nullptr, c.accepted) << c.params;
        // A refused case has no handler and skips this check, so the duration in its row is never
        // compared.
        if (auto splash = std::dynamic_pointer_cast<HVSplashURLHandler>(handler))
            EXPECT_EQ(splash->duration(), c.duration) << c.params;
        // The refusal must be the only line logged, and its text shows that the parameters were at
        // fault, not an unreadable query.
        if (!c.accepted)
            EXPECT_EQ(
                logLines,
                std::vector<std::string>{"A link to splash was refused: its parameters are out of range"})
                << c.params;
    }
}
