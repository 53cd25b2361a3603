/*
 * Drives the log-in as a chain of asynchronous steps: authenticateWithCompletionBlock fetches a
 * request token, openURL shows the authorisation page, takeAnswer judges the addresses that page
 * wants to load, and resumeAuthenticationFlowWithURL trades the authorised token for an access
 * token and stores it. The pending completion is the state they share: it marks a log-in as in
 * progress, and finish empties it, so it is called once whichever step ends the log-in. getJSON
 * starts the chain itself when there is no access token, while send just signs and queues what it
 * is given.
 */
#include "Modules/Accounts/HVOAuthClient.h"

#include "Modules/Accounts/HVAuthorizationOverlay.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Weak.h"

namespace {

std::string queryOf(const std::string& url) {
    std::size_t question = url.find('?');
    if (question == std::string::npos)
        return {};
    // The fragment is cut off: in "p?a=1#x" the marks stand at 1 and 5, so 5 - 1 - 1 = 3
    // characters, "a=1", are taken.
    std::size_t hash = url.find('#', question);
    return url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
}

std::optional<std::string> queryValue(const std::string& url, const std::string& name) {
    // The first pair with the name wins. An absent name gives nullopt, which differs from a name
    // with an empty value.
    for (const auto& [key, value] : oauth::splitPairs(queryOf(url)))
        if (key == name)
            return oauth::decode(value);
    return std::nullopt;
}

} // namespace

HVOAuthClient::HVOAuthClient(std::string hostName, std::string consumerKey, std::string consumerSecret,
                             std::string callback, Service service)
    : QoOAuthEngine(std::move(hostName), {}, QoOAuthSignatureMethodHMACSHA1, std::move(consumerKey),
                    std::move(consumerSecret), std::move(callback)),
      service_(std::move(service)) {
    // The credential store's item is looked up by the consumer key, so this has to run after the
    // base has received it.
    retrieveOAuthTokenFromKeychain();
}

HVOAuthClient::~HVOAuthClient() {
    if (auto overlay = view_.lock())
        overlay->dismiss();
}

HVError HVOAuthClient::cancellationError() const {
    return HVError(service_.cancelledDomain, 401, service_.cancelledDescription);
}

bool HVOAuthClient::isCancellation(const std::optional<HVError>& error) const {
    // Only the description is compared, so a service's cancelledDescription must not match the
    // text of any other error.
    return error && error->localizedDescription() == service_.cancelledDescription;
}

HVError HVOAuthClient::networkError(const net::Error& error) {
    return HVError("HVNetworkEngineErrorDomain", error.code, error.message);
}

void HVOAuthClient::status(const std::string& text) const {
    if (status_)
        status_(text);
}

void HVOAuthClient::finish(std::optional<HVError> error) {
    // The block is emptied before it is called, so isAuthenticating() is already false inside the
    // completion, and a log-in started from there keeps its own block. With nothing pending this
    // does nothing, so a second cancellation has no effect.
    if (auto completion = std::exchange(oAuthCompletionBlock_, {}))
        completion(std::move(error));
}

void HVOAuthClient::authenticateWithCompletionBlock(Completion completion) {
    oAuthCompletionBlock_ = std::move(completion);
    resetOAuthToken();
    auto operation = operationWithPath(service_.requestTokenPath, {}, "POST", true);
    // The handlers hold the client itself, which keeps it alive while the request is under way.
    auto self = fnd::sharedSelf(this);
    operation->addCompletionHandler(
        [self](net::NetworkOperation& answered) {
            // The page's address is made for the request token held now, so the token has to be
            // filled in before authorizeURLString() is called.
            self->fillTokenWithResponseBody(answered.responseData(), QoOAuthTokenTypeRequest);
            self->status("Waiting for user authorization...");
            self->openURL(self->authorizeURLString());
        },
        [self](net::NetworkOperation&, const net::Error& error) { self->finish(networkError(error)); });
    status("Requesting Tokens...");
    enqueueSignedOperation(operation);
}

void HVOAuthClient::resumeAuthenticationFlowWithURL(const std::string& url) {
    // The callback's query has the same key=value form as a token answer. It must be taken in
    // before the operation below is signed, because the exchange is made with the authorised
    // token.
    fillTokenWithResponseBody(queryOf(url), QoOAuthTokenTypeRequest);
    auto operation = operationWithPath(service_.accessTokenPath, {}, "POST", true);
    auto self = fnd::sharedSelf(this);
    operation->addCompletionHandler(
        [self](net::NetworkOperation& answered) {
            self->fillTokenWithResponseBody(answered.responseData(), QoOAuthTokenTypeAccess);
            // The screen name comes as an extra entry of the token answer. It is read before the
            // storing step, which writes it into the same record.
            self->screenName_ = self->customValueForKey("screen_name");
            self->storeOAuthTokenInKeychain();
            self->finish(std::nullopt);
        },
        [self](net::NetworkOperation&, const net::Error& error) { self->finish(networkError(error)); });
    status("Authenticating...");
    enqueueSignedOperation(operation);
}

void HVOAuthClient::cancelAuthentication() {
    finish(cancellationError());
}

void HVOAuthClient::forgetStoredToken() {
    removeOAuthTokenFromKeychain();
    resetOAuthToken();
    screenName_.reset();
}

void HVOAuthClient::storeOAuthTokenInKeychain() {
    // An absent entry ends the record: the ones after it are left out too.
    fnd::Value record = fnd::Value::dictionary();
    // With a token but no secret, the record holds just "oauth_token", even when a screen name is
    // known. Without a token it is an empty dictionary, which retrieveOAuthTokenFromKeychain
    // passes over.
    if (!token().empty()) {
        record.set("oauth_token", token());
        if (tokenSecret()) {
            record.set("oauth_token_secret", *tokenSecret());
            if (screenName_)
                record.set("screen_name", *screenName_);
        }
    }
    auto keychain = device::Keychain::shared();
    // The consumer key fills both naming arguments of the item, so clients with different keys
    // keep separate tokens.
    keychain->removePassword(consumerKey(), consumerKey());
    keychain->setPassword(consumerKey(), consumerKey(), record.toJSON());
}

void HVOAuthClient::retrieveOAuthTokenFromKeychain() {
    auto stored = device::Keychain::shared()->password(consumerKey(), consumerKey());
    if (!stored)
        return;
    fnd::Value record = fnd::parseJSON(*stored);
    // A record that is not a dictionary or has no token text restores nothing. A missing secret is
    // accepted and handed on as none.
    if (!record.isDictionary() || !record["oauth_token"].isText())
        return;
    std::optional<std::string> secret;
    if (record["oauth_token_secret"].isText())
        secret = record["oauth_token_secret"].stringValue();
    setAccessToken(record["oauth_token"].stringValue(), secret);
    if (record["screen_name"].isText())
        screenName_ = record["screen_name"].stringValue();
}

void HVOAuthClient::removeOAuthTokenFromKeychain() {
    device::Keychain::shared()->removePassword(consumerKey(), consumerKey());
}

void HVOAuthClient::openURL(const std::string& url) {
    view_ = HVAuthorizationOverlay::show(url, service_.padPanelSize,
                                         HVAuthorizationOverlay::forwardingTo(fnd::sharedSelf(this)));
    // Without an overlay no answer could ever arrive, so the log-in ends here instead of leaving
    // its completion waiting.
    if (!view_.lock())
        finish(
            HVError::errorWithCode(HVErrorCodeLocalFailure, "No window to show the authorisation page in."));
}

void HVOAuthClient::overlayClosed() {
    // The overlay is already closing, so unlike close() this just drops the reference before
    // cancelling.
    view_.reset();
    cancelAuthentication();
}

void HVOAuthClient::close() {
    if (auto overlay = view_.lock())
        overlay->dismiss();
    view_.reset();
    cancelAuthentication();
}

// True means the address has the callback's form and must not be loaded, even when it is ignored;
// false lets the page go on loading.
bool HVOAuthClient::takeAnswer(const std::string& url) {
    const CallbackKind kind = callbackKind(url);
    if (kind == CallbackKind::None)
        return false;
    // Only the answer to the authorisation in progress, for its own request token, is taken; any other
    // address of the callback's form is neither loaded nor acted on.
    const bool pending = isAuthenticating() && tokenType() == QoOAuthTokenTypeRequest && !token().empty() &&
                         !verifier().has_value();
    // An answer that arrives after the log-in has ended, or when the token already has a verifier,
    // stops here, so one authorisation is not exchanged twice.
    if (!pending)
        return true;
    // An absent "oauth_token" compares as unequal too: with the token "abc", both
    // "oauth_token=xyz" and a query without the entry are ignored, and the log-in keeps waiting.
    if (kind == CallbackKind::Authorised && queryValue(url, "oauth_token") != token())
        return true;
    if (kind == CallbackKind::Refused) {
        auto denied = queryValue(url, "denied");
        // A refusal that names no token counts; one that names another token is ignored.
        if (denied && *denied != token())
            return true;
    }
    // The page is taken down before the outcome is handled, so view() is already empty when a
    // completion runs.
    if (auto overlay = view_.lock())
        overlay->dismiss();
    view_.reset();
    if (kind == CallbackKind::Refused)
        cancelAuthentication();
    else
        resumeAuthenticationFlowWithURL(url);
    return true;
}

void HVOAuthClient::send(const std::shared_ptr<net::NetworkOperation>& operation, Completion completion,
                         bool signOnlyWithOAuthParams) {
    // Nothing here checks for a log-in, so the caller has to see to it. The answer's body is not
    // passed on; success is just the absence of an error.
    operation->addCompletionHandler(
        [completion](net::NetworkOperation&) {
            if (completion)
                completion(std::nullopt);
        },
        [completion](net::NetworkOperation&, const net::Error& error) {
            if (completion)
                completion(networkError(error));
        });
    enqueueSignedOperation(operation, signOnlyWithOAuthParams);
}

// True means the call has been put off, and the caller must return at once, since `again` will
// repeat it.
bool HVOAuthClient::authenticateFirst(std::function<void()> again, std::function<void(HVError)> failed) {
    if (isAuthenticated())
        return false;
    authenticateWithCompletionBlock([again, failed](std::optional<HVError> error) {
        if (!error)
            again();
        else if (failed)
            failed(*error);
    });
    return true;
}

void HVOAuthClient::getJSON(ResourceMaker resource, JSONCompletion completion) {
    auto self = fnd::sharedSelf(this);
    // `again` enters getJSON afresh with the same maker; that pass finds the access token and goes
    // on below.
    if (authenticateFirst([self, resource, completion] { self->getJSON(resource, completion); },
                          [completion](HVError error) {
                              if (completion)
                                  completion({}, std::move(error));
                          }))
        return;
    // The maker runs only now, so its path and parameters can use what the log-in brought, such as
    // the screen name.
    auto [path, parameters] = resource();
    auto operation = operationWithPath(path, std::move(parameters), "GET", true);
    operation->addCompletionHandler(
        [completion](net::NetworkOperation& answered) {
            // A body that does not parse is not reported as a failure: the caller gets a null
            // answer with no error and has to check the answer itself.
            std::string error;
            fnd::Value answer = fnd::parseJSON(answered.responseData(), &error);
            if (completion)
                completion(error.empty() ? answer : fnd::Value(), std::nullopt);
        },
        [completion](net::NetworkOperation&, const net::Error& error) {
            if (completion)
                completion({}, networkError(error));
        });
    enqueueSignedOperation(operation);
}
