// The router of the application's own links ("sarvik://HOST/APPID/ROUTE...?q=PAYLOAD") and the base of the
// four handlers; a handler acts at once while the application is active and waits as the pending link
// otherwise.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HVEvent;
class HVURLHandler;
class HVSplashURLHandler;
namespace store {
class Context;
}

enum class HVApplicationState { Active, Inactive, Background };

// The screen a link acts from: the top screen of the application's navigation.
class HVURLHandlerScreen {
public:
    virtual ~HVURLHandlerScreen() = default;
    // Launches that event (nothing for none).
    virtual void goToEventWithId(std::optional<std::int64_t> eventId) = 0;
    // Pushes the exhibitor's card when the running event has that exhibitor.
    virtual void goToExhibitorId(std::int64_t exhibitorId) = 0;
    // Pushes the conferences from the current minute to one hour later.
    virtual void goToSchedulerNow() = 0;
};

// What links need of the application; the application delegate provides it.
class HVURLHandlerHost {
public:
    virtual ~HVURLHandlerHost() = default;
    virtual HVApplicationState applicationState() const = 0;
    // The single pending-link slot; a newer link replaces an older one.
    virtual void setUrlHandler(std::shared_ptr<HVURLHandler> handler) = 0;
    // The running event manager's event and main context (nothing while no event runs).
    virtual std::optional<std::int64_t> runningEventId() const = 0;
    virtual std::shared_ptr<HVEvent> runningEvent() const = 0;
    // The top screen when it is one of the application's screens; null otherwise (the link is dropped).
    virtual std::shared_ptr<HVURLHandlerScreen> topViewController() = 0;
    // A sponsor window showing the splash link's image.
    virtual void showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>& handler) = 0;
    // An alert; `dismissed` gets the index of the button tapped.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons,
                           std::function<void(std::size_t)> dismissed) = 0;
    // A local notification shown at once.
    virtual void presentLocalNotification(const std::string& message, const fnd::Value& userInfo) = 0;
};

class HVURLHandler : public std::enable_shared_from_this<HVURLHandler> {
public:
    virtual ~HVURLHandler() = default;

    // The application the handlers act on (weak; links do nothing without one).
    static void setHost(const std::shared_ptr<HVURLHandlerHost>& host);
    static std::shared_ptr<HVURLHandlerHost> host();

    // A handler for a link of this application, or null: a text longer than `maxLinkLength` (refused before
    // it is read), another scheme, fewer than two path pieces, a route that names no handler, an application
    // id other than the configured event, a query with a piece that does not percent-decode, a "q" payload
    // that does not decrypt into a JSON object (a link without "q" gets its handler, with no parameters), or
    // parameters that its route refuses.
    static std::shared_ptr<HVURLHandler> handlerWithURLString(std::string_view text);
    static constexpr std::size_t maxLinkLength = 16 * 1024;
    static std::shared_ptr<HVURLHandler> handlerWithURL(std::string_view url) {
        return handlerWithURLString(url);
    }
    // The route key: the second piece, then each further piece capitalised ("exhibitor", "details" ->
    // "exhibitorDetails").
    static std::string pathFromComponents(const std::vector<std::string>& components);
    using Factory = std::shared_ptr<HVURLHandler> (*)();
    static Factory handlerClassForPath(std::string_view routeKey);
    // The decrypted JSON object of "q", or null (no "q", a payload that does not decrypt, or not an object).
    static fnd::Value queryWithURL(std::string_view url);

    // The route key of the handler's class.
    virtual std::string_view type() const = 0;

    void handle();
    virtual void handleActive() {}
    // Waits as the application's pending link.
    virtual void handleInactive();
    // Whether the link's event is the running one; the screen to act from goes to *top. Otherwise the link
    // waits as the pending link and its event is launched (when it names one).
    bool resolveEventWithTopViewController(std::shared_ptr<HVURLHandlerScreen>* top);

    const std::string& url() const { return url_; }
    const std::vector<std::string>& path() const { return path_; }
    const fnd::Value& query() const { return query_; }
    std::int64_t appId() const { return appId_; }
    std::optional<std::int64_t> eventId() const { return eventId_; }
    const fnd::Value& parameters() const { return parameters_; }

protected:
    HVURLHandler() = default;
    // Fills the link's fields; false when its application id is not the configured event.
    bool initWithURL(std::string_view url);
    // Reads the route's parameters (wrong types read as absent); false refuses the link.
    virtual bool readParameters() { return true; }

private:
    std::string url_;
    std::vector<std::string> path_;
    fnd::Value query_;
    std::int64_t appId_ = 0;
    std::optional<std::int64_t> eventId_;
    fnd::Value parameters_;
};

// "splash": a sponsor image for a time, with links to run on a tap and at the end.
class HVSplashURLHandler final : public HVURLHandler {
public:
    std::string_view type() const override { return "splash"; }
    void handleActive() override;

    const std::string& image() const { return image_; }
    double duration() const { return duration_; }
    // The longest a sponsor stays: a link asking for more shows it this long.
    static constexpr double maximumDuration = 60;
    const std::shared_ptr<HVURLHandler>& tap() const { return tap_; }
    const std::shared_ptr<HVURLHandler>& complete() const { return complete_; }

protected:
    bool readParameters() override;

private:
    std::string image_;
    double duration_ = 0;
    std::shared_ptr<HVURLHandler> tap_, complete_;
};

// "exhibitorDetails": the exhibitor's card, optionally after adding it to the visit.
class HVExhibitorDetailsURLHandler final : public HVURLHandler {
public:
    std::string_view type() const override { return "exhibitorDetails"; }
    void handleActive() override;
    // Adds the exhibitor to the running event's visit unless it is there already.
    void handleVisit();

    std::optional<std::int64_t> exhibitorId() const { return exhibitorId_; }
    bool addToVisit() const { return addToVisit_; }

protected:
    bool readParameters() override;

private:
    std::optional<std::int64_t> exhibitorId_;
    bool addToVisit_ = false;
};

// "schedulerNow": the conferences of the coming hour.
class HVWhatsNowURLHandler final : public HVURLHandler {
public:
    std::string_view type() const override { return "schedulerNow"; }
    void handleActive() override;
};

// "notification": a message in an alert (active) or a local notification (inactive), with a link on "show".
class HVNotificationURLHandler final : public HVURLHandler {
public:
    std::string_view type() const override { return "notification"; }
    void handleActive() override;
    void handleInactive() override;

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::shared_ptr<HVURLHandler>& tap() const { return tap_; }
    // Itself while its alert is up.
    const std::shared_ptr<HVURLHandler>& handler() const { return handler_; }

protected:
    bool readParameters() override;

private:
    std::string title_, message_;
    std::shared_ptr<HVURLHandler> tap_, handler_;
};
