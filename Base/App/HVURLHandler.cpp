/*
 * Turns a "sarvik" link into a handler object that acts on the application through its host.
 * handlerWithURLString picks the class from the link's path, then initWithURL checks the
 * application id, decrypts the query and lets the class read its parameters; a refusal at any step
 * gives null. handle later runs the handler at once in an active application, or takes its
 * inactive path, which by default hands it to the host as the pending link. Links nested in
 * parameters pass through the same entry. Handlers must be owned by a shared_ptr, since they hand
 * out references to themselves.
 */
#include "Base/App/HVURLHandler.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVVisitModule.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Weak.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>

namespace {

std::mutex hostMutex;
// Held weakly, so handlers never keep the host alive; the callers of host() have to expect null.
// Access goes through hostMutex.
std::weak_ptr<HVURLHandlerHost>& hostStorage() {
    static std::weak_ptr<HVURLHandlerHost> host;
    return host;
}

// A whole number, or a text of one; anything else reads as absent.
std::optional<std::int64_t> integerParameter(const fnd::Value& value) {
    if (value.isInteger())
        return value.asInt();
    // Below 9e15 a double holds whole numbers exactly and the cast cannot overflow. 3.0 reads as
    // 3, while 3.5 is absent.
    if (value.isReal() && std::isfinite(value.asReal()) && std::trunc(value.asReal()) == value.asReal() &&
        std::abs(value.asReal()) < 9e15)
        return static_cast<std::int64_t>(value.asReal());
    if (value.isText()) {
        const auto& text = value.asText();
        std::int64_t number = 0;
        auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be the number: "12" gives 12, but "12a" stops early, " 12" fails at
        // the space and a value too large for 64 bits reports an error.
        if (!text.empty() && failure == std::errc() && end == text.data() + text.size())
            return number;
    }
    return std::nullopt;
}

// An absent parameter and one of another type both read as empty text.
std::string textParameter(const fnd::Value& value) {
    return value.isText() ? std::string(value.asText()) : std::string();
}

// A nested link is read in full together with the outer one. One that is missing or refused gives
// null and does not refuse the outer link by itself.
std::shared_ptr<HVURLHandler> linkParameter(const fnd::Value& value) {
    return value.isText() ? HVURLHandler::handlerWithURLString(value.asText()) : nullptr;
}

// "details" -> "Details": first letter of each word upper case, the others lower case.
std::string capitalized(std::string_view piece) {
    std::string out;
    bool wordStart = true;
    for (char c : piece) {
        // The character functions are undefined for negative values, which a plain char may hold
        // in non-ASCII text.
        auto u = static_cast<unsigned char>(c);
        // Digits belong to a word and anything else ends it: "now2go" becomes "Now2go",
        // "whats-now" becomes "Whats-Now".
        if (std::isalnum(u)) {
            out += static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
            wordStart = false;
        } else {
            out += c;
            wordStart = true;
        }
    }
    return out;
}

// Gives each class a plain function of one signature, so that the route table can store its
// address.
template <class Handler> std::shared_ptr<HVURLHandler> make() {
    return std::make_shared<Handler>();
}

} // namespace

void HVURLHandler::setHost(const std::shared_ptr<HVURLHandlerHost>& host) {
    std::lock_guard lock(hostMutex);
    hostStorage() = host;
}

std::shared_ptr<HVURLHandlerHost> HVURLHandler::host() {
    std::lock_guard lock(hostMutex);
    // The lock gives the caller a strong reference, so the host cannot vanish in the middle of a
    // call.
    return hostStorage().lock();
}

// Component 0 is the application id and is skipped. {"12", "exhibitor", "DETAILS"} gives
// "exhibitorDetails": the first route piece keeps its case, the later ones are normalised.
std::string HVURLHandler::pathFromComponents(const std::vector<std::string>& components) {
    std::string key;
    for (std::size_t i = 1; i < components.size(); ++i)
        key += i == 1 ? components[i] : capitalized(components[i]);
    return key;
}

// Keys are compared exactly, case included; an unknown route gives null and the link is refused.
HVURLHandler::Factory HVURLHandler::handlerClassForPath(std::string_view routeKey) {
    static const std::pair<std::string_view, Factory> table[] = {
        {"splash", &make<HVSplashURLHandler>},
        {"exhibitorDetails", &make<HVExhibitorDetailsURLHandler>},
        {"schedulerNow", &make<HVWhatsNowURLHandler>},
        {"notification", &make<HVNotificationURLHandler>},
    };
    for (const auto& [key, factory] : table)
        if (key == routeKey)
            return factory;
    return nullptr;
}

std::shared_ptr<HVURLHandler> HVURLHandler::handlerWithURLString(std::string_view text) {
    // Tested before any parsing, so an oversized link costs no work; the log has its size and not
    // its text.
    if (text.size() > maxLinkLength) {
        fnd::log("A link of {} bytes was refused unread", text.size());
        return nullptr;
    }
    auto url = LinkURL::parse(text);
    if (!url || url->scheme != "sarvik")
        return nullptr;
    auto pieces = pathArray(text);
    // The application id and at least one route piece are needed.
    if (pieces.size() < 2)
        return nullptr;
    auto factory = handlerClassForPath(pathFromComponents(pieces));
    if (!factory)
        return nullptr;
    // Reading is a second step after construction because a base constructor cannot reach the
    // derived class's readParameters.
    auto handler = factory();
    if (!handler->initWithURL(text))
        return nullptr;
    return handler;
}

namespace {

// The link's "q" object: null without a "q", nothing when a piece of the query does not decode, or the
// payload does not decrypt or is no JSON object.
std::optional<fnd::Value> decryptedQuery(std::string_view url) {
    auto decoded = strictQueryDictionary(url);
    if (!decoded)
        return std::nullopt;
    const auto& pairs = *decoded;
    auto payload = pairs.find("q");
    // A null value means a link without parameters, which is accepted; std::nullopt means one that
    // must be refused.
    if (payload == pairs.end())
        return fnd::Value();
    auto config = HVAppConfig::current();
    auto key = config ? deepLinkKey(*config) : std::nullopt;
    std::optional<std::string> plain = key ? AES256DecryptedString(payload->second, *key) : std::nullopt;
    std::string failure;
    fnd::Value json = plain ? fnd::parseJSON(*plain, &failure) : fnd::Value();
    // A missing configuration or key leaves plain empty and ends here too, as does valid JSON that
    // is an array or a bare number.
    if (!plain || !failure.empty() || !json.isDictionary()) {
        fnd::log("Impossible de traiter le JSON de la query.");
        return std::nullopt;
    }
    return json;
}

} // namespace

// Gives null both for no "q" and for an unreadable one; initWithURL calls decryptedQuery itself
// because it must tell them apart.
fnd::Value HVURLHandler::queryWithURL(std::string_view url) {
    return decryptedQuery(url).value_or(fnd::Value());
}

bool HVURLHandler::initWithURL(std::string_view url) {
    url_ = std::string(url);
    path_ = pathArray(url);
    // Only links whose application id names the configured event.
    auto config = HVAppConfig::current();
    const auto configured = config ? config->eventId() : std::nullopt;
    // path_.empty() has to come before front(). An application without a configured event accepts
    // no link.
    if (!configured || path_.empty() || integerParameter(fnd::Value(path_.front())) != configured)
        return false;
    appId_ = *configured;
    // A payload that is there but does not decrypt or parse is refused rather than run without parameters.
    auto query = decryptedQuery(url);
    if (!query) {
        fnd::log("A link to {} was refused: its query cannot be read", pathFromComponents(path_));
        return false;
    }
    query_ = std::move(*query);
    if (query_.isDictionary()) {
        // The event id counts only as a number here: a text such as "7" is ignored, as is a
        // boolean, and eventId_ stays unset.
        if (const auto& eventId = query_["eventId"]; eventId.isNumber() && !eventId.isBool())
            eventId_ = integerParameter(eventId);
        if (query_["params"].isDictionary())
            parameters_ = query_["params"];
    }
    // Called last, since the derived class reads the parameters_ filled just above; they keep
    // their initial value when the link has none.
    if (!readParameters()) {
        fnd::log("A link to {} was refused: its parameters are out of range", pathFromComponents(path_));
        return false;
    }
    return true;
}

// The state is looked up at each call, so a handler kept as pending can take the active path when
// it is handled again. Without a host nothing happens.
void HVURLHandler::handle() {
    auto host = HVURLHandler::host();
    if (!host)
        return;
    if (host->applicationState() == HVApplicationState::Active)
        handleActive();
    else
        handleInactive();
}

void HVURLHandler::handleInactive() {
    if (auto host = HVURLHandler::host())
        host->setUrlHandler(shared_from_this());
}

// True only when the link's event is already running, so the caller may go on to its own screen.
// With event 5 running, a link for 7 becomes the pending link, the top screen is asked to open 7
// and the result is false. *top is set in both cases.
bool HVURLHandler::resolveEventWithTopViewController(std::shared_ptr<HVURLHandlerScreen>* top) {
    auto host = HVURLHandler::host();
    if (!top || !host)
        return false;
    auto screen = host->topViewController();
    if (!screen)
        return false;
    *top = screen;
    // The first test keeps a link without an event from matching a host without a running one, as
    // two empty optionals compare equal.
    if (eventId_ && eventId_ == host->runningEventId())
        return true;
    // Stored before the navigation starts, so that the pending link is in place when the event
    // opens.
    host->setUrlHandler(shared_from_this());
    screen->goToEventWithId(eventId_);
    return false;
}

// ---- Splash

namespace {

// Every address of a splash image (one, or two joined by ",") is a web address: a link must not make the
// application read its own files.
bool isWebImageList(std::string_view text) {
    for (auto piece : componentsSeparatedBy(text, ',')) {
        auto url = LinkURL::parse(piece);
        if (!url)
            return false;
        // Compared in lower case, so "HTTPS" passes as "https" does; one address with another
        // scheme refuses the whole list.
        std::string scheme = url->scheme;
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "http" && scheme != "https")
            return false;
    }
    return true;
}

} // namespace

bool HVSplashURLHandler::readParameters() {
    const auto& params = parameters();
    image_ = textParameter(params["url"]);
    // A missing image is accepted; only one that is present has to be a web address.
    if (!image_.empty() && !isWebImageList(image_))
        return false;
    // Without a usable "time" the default duration stays.
    if (const auto& time = params["time"]; (time.isNumber() && !time.isBool()) || time.isText()) {
        // Read as a single-precision number, from a number or a text holding one ("5"): a time that is not
        // finite and positive there is refused, and a longer one than a sponsor ever stays is cut to that.
        const float seconds = static_cast<float>(time.doubleValue());
        if (!std::isfinite(seconds) || seconds <= 0)
            return false;
        // The type is spelled out because seconds is a float and std::min needs both arguments of
        // one type.
        duration_ = std::min<double>(seconds, maximumDuration);
    }
    tap_ = linkParameter(params["tap"]);
    complete_ = linkParameter(params["complete"]);
    return true;
}

void HVSplashURLHandler::handleActive() {
    if (auto host = HVURLHandler::host())
        host->showSponsorWindow(fnd::sharedSelf(this));
}

// ---- Exhibitor

bool HVExhibitorDetailsURLHandler::readParameters() {
    const auto& params = parameters();
    // A missing id does not refuse the link; the steps that need it test for it.
    exhibitorId_ = integerParameter(params["entityId"]);
    if (const auto& add = params["addToVisit"]; add.isNumber())
        addToVisit_ = add.boolValue();
    return true;
}

void HVExhibitorDetailsURLHandler::handleActive() {
    if (addToVisit_)
        handleVisit();
    std::shared_ptr<HVURLHandlerScreen> top;
    // The event is resolved first, so a link without an exhibitor still opens its event.
    if (resolveEventWithTopViewController(&top) && exhibitorId_)
        top->goToExhibitorId(*exhibitorId_);
}

void HVExhibitorDetailsURLHandler::handleVisit() {
    auto host = HVURLHandler::host();
    auto event = host ? host->runningEvent() : nullptr;
    if (!exhibitorId_ || !event)
        return;
    // The visit module plans only what is not planned yet; nothing is saved here.
    if (auto visit = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit")))
        visit->addElementsWithIds({fnd::Value(*exhibitorId_)}, "HVExhibitor");
}

// ---- Conferences of the coming hour

void HVWhatsNowURLHandler::handleActive() {
    std::shared_ptr<HVURLHandlerScreen> top;
    if (resolveEventWithTopViewController(&top))
        top->goToSchedulerNow();
}

// ---- Message

bool HVNotificationURLHandler::readParameters() {
    // Nothing is refused here: missing texts show as empty, and an unusable "tap" only costs the
    // alert its second button.
    const auto& params = parameters();
    title_ = textParameter(params["title"]);
    message_ = textParameter(params["message"]);
    tap_ = linkParameter(params["tap"]);
    return true;
}

void HVNotificationURLHandler::handleActive() {
    auto host = HVURLHandler::host();
    if (!host)
        return;
    // The alert's block captures a bare this, so the handler holds itself until a button is
    // pressed.
    handler_ = shared_from_this();
    std::vector<std::string> buttons;
    if (tap_)
        buttons = {fnd::localizedString("global_dismiss"), fnd::localizedString("global_show")};
    else
        buttons = {fnd::localizedString("global_ok")};
    // Fixed together with the buttons, so that index 1 means "show" only if that button was
    // offered; the lone OK is index 0.
    const bool offersShow = tap_ != nullptr;
    host->showAlert(title_, message_, buttons, [this, offersShow](std::size_t index) {
        // Keeps the object alive past the reset of handler_ below, which may release the last
        // other reference.
        auto keep = handler_;
        if (offersShow && index == 1 && tap_)
            tap_->handle();
        handler_.reset();
    });
}

// Replaces the default of becoming the pending link with a notification. Its text is the message
// alone; the title and the tap link travel inside the parameters, or an empty dictionary when
// there are none.
void HVNotificationURLHandler::handleInactive() {
    auto host = HVURLHandler::host();
    if (!host)
        return;
    host->presentLocalNotification(message_,
                                   parameters().isDictionary() ? parameters() : fnd::Value::dictionary());
}
