/*
 * Runs one attendee request and deals with its access token on the way. start() sends the request
 * with the stored token or without one; each answer returns with the context it was sent under,
 * which tells a plain answer from a token renewal. Error answers go through fail() to
 * handleAttendeeError(), which retries, renews the token, asks for a sign-in or reports the
 * failure. The tokens live in the keychain, so they are shared by all runners of the same event,
 * and two flags limit each run to one renewal and one sign-in.
 */
#include "Base/Network/HVAttendeeRequest.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Network/HVAttendeeError.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"

namespace {

const char* const kAccessTokenKey = "accessToken";
const char* const kRefreshTokenKey = "refreshToken";
const char* const kInvalidAccessToken = "Invalid access token.";

// One presenter serves all runners; it stays empty, and signIn() fails, until setSignInPresenter
// is called.
HVAttendeeRequest::SignInPresenter& signInPresenter() {
    static HVAttendeeRequest::SignInPresenter presenter;
    return presenter;
}

HVAttendeeRequest::ErrorPresenter& errorPresenter() {
    static HVAttendeeRequest::ErrorPresenter presenter;
    return presenter;
}

// The environment's configuration comes first; the application's own is used when the environment
// has none to give.
std::shared_ptr<HVAppConfig> config() {
    auto environment = HVRequestEnvironment::current();
    auto config = environment.config ? environment.config() : nullptr;
    return config ? config : HVAppConfig::current();
}

// The answer to a renewal may hold tokens, so it is quoted in redacted form only.
HVError renewParsingError(const std::optional<std::string>& json) {
    return HVError::errorWithCode(HVErrorCodeLocalFailure,
                                  "Unable to parse renew JSON: " + HVRedactedJSONText(json.value_or("")));
}

} // namespace

// The runner has to be owned by a shared_ptr, because send() and signIn() call shared_from_this().
std::shared_ptr<HVAttendeeRequest> HVAttendeeRequest::initWithRequest(HVRequest request) {
    return std::shared_ptr<HVAttendeeRequest>(new HVAttendeeRequest(std::move(request)));
}

HVAttendeeRequest::~HVAttendeeRequest() = default;

void HVAttendeeRequest::setSignInPresenter(SignInPresenter presenter) {
    signInPresenter() = std::move(presenter);
}

void HVAttendeeRequest::setErrorPresenter(ErrorPresenter presenter) {
    errorPresenter() = std::move(presenter);
}

// ---- the run ----

void HVAttendeeRequest::start() {
    // The member is emptied before the cancelling, so a callback arriving meanwhile does not find
    // the old connection as the current one.
    if (auto running = std::exchange(connection_, nullptr))
        running->cancel();
    // Both limits hold for one run, so a restarted request may renew and sign in again.
    renewed_ = false;
    signedIn_ = false;
    if (!request_)
        return;
    auto token = accessToken();
    if (token && !token->empty()) {
        retry();
        return;
    }
    send(*request_, ContextWithoutToken);
}

// Sends a copy and leaves request_ without a token, so each attempt carries just the token that is
// stored at that moment. Without a stored token the copy goes out as it is, but still under
// ContextWithToken.
void HVAttendeeRequest::retry() {
    if (!request_)
        return;
    HVRequest copy = request_->copy();
    auto token = accessToken();
    if (token && !token->empty()) {
        if (copy.HTTPMethod() == "GET")
            copy.setGetValue(*token, "access_token");
        else
            // Escaped: a Base64 token's "+" would otherwise arrive as a space.
            copy.setURL(URLByAppendingQueryString(copy.URL(), "access_token=" + escapeString(*token)));
    }
    send(std::move(copy), ContextWithToken);
}

// The answer arrives under ContextRenewal; connectionDidFinishLoading then stores both new tokens
// and sends the original request again.
void HVAttendeeRequest::renewAccessToken() {
    HVRequest renewal = clientRequest("auth/refreshtoken");
    renewal["grant_type"] = "refresh_token";
    renewal["refresh_token"] = refreshToken().value_or("");
    send(std::move(renewal), ContextRenewal);
}

// Builds a POST request that identifies the application instead of the attendee, using Basic
// authorization. With API version "2", the operation "auth/refreshtoken" becomes
// "v2/auth/refreshtoken".
HVRequest HVAttendeeRequest::clientRequest(const std::string& operation) {
    auto configuration = config();
    HVRequest request = HVRequest::postRequest("v" + configuration->apiVersion() + "/" + operation,
                                               HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
    request.setCommonParametersAndHeadersWithVersion(4);
    request.setValue("Basic " + configuration->authorization().value_or(""), "Authorization");
    return request;
}

void HVAttendeeRequest::signIn() {
    // A second demand for a sign-in within one run means that the fresh tokens were refused too;
    // failing here keeps the user from being asked over and over.
    if (signedIn_) {
        failWithErrorDescription(kInvalidAccessToken);
        return;
    }
    signedIn_ = true;
    const auto& presenter = signInPresenter();
    if (!presenter) {
        fnd::log("HVAttendeeRequest: no sign-in screen is installed");
        failWithError(HVError::errorWithCode(HVErrorCodeLocalFailure, fnd::localizedString("err_unknown")));
        return;
    }
    // The blocks keep the runner while the sign-in is up.
    auto self = shared_from_this();
    presenter(
        [self](const std::string& access, const std::string& refresh) {
            // Both tokens are stored before retry(), which reads the access token back from the
            // keychain.
            setAccessToken(access);
            setRefreshToken(refresh);
            self->retry();
        },
        [self](const std::optional<HVError>& error) { self->failWithError(error); });
}

// The context must reach the connection as a ConnectionContext: the callbacks read it with
// std::any_cast, which throws for a different type, even a plain integer.
void HVAttendeeRequest::send(HVRequest request, ConnectionContext context) {
    connection_ = HVConnection::connectionWithRequest(std::move(request), shared_from_this(), context);
}

void HVAttendeeRequest::connectionDidFinishLoading(HVConnection& connection) {
    // Holds the runner until the method ends, since releasing the connection or calling the
    // delegate may drop the last other reference.
    auto keep = shared_from_this();
    // A restart may already have put a newer connection in place, and that one must stay.
    if (connection_.get() == &connection)
        connection_.reset();
    // Statuses from 400 upwards are failures even though the transfer itself succeeded; their body
    // may hold the attendee error.
    if (connection.didFail() || connection.statusCode() > 399) {
        fail(connection, std::nullopt);
        return;
    }
    switch (std::any_cast<ConnectionContext>(connection.context())) {
    case ContextWithoutToken:
    case ContextWithToken:
        finishWithResponse(HVDataJSON(connection.data()).value_or(std::string()));
        break;
    case ContextRenewal: {
        std::optional<HVError> error;
        auto tokens = tokenInfoWithJSON(HVDataJSON(connection.data()), &error);
        if (!tokens) {
            failWithErrorDescription(error ? error->localizedDescription() : std::string());
            return;
        }
        // The refresh token is replaced together with the access token, and both before retry()
        // picks up the new one.
        setAccessToken(tokens->accessToken);
        setRefreshToken(tokens->refreshToken);
        retry();
        break;
    }
    }
}

void HVAttendeeRequest::connectionDidFailWithError(HVConnection& connection, const net::Error& error) {
    auto keep = shared_from_this();
    if (connection_.get() == &connection)
        connection_.reset();
    fail(connection, HVError("net", error.code, error.message));
}

// A body takes precedence over the error passed in, which is used only when there is no body. For
// an HTTP failure with an empty body the delegate is therefore called without an error.
void HVAttendeeRequest::fail(HVConnection& connection, const std::optional<HVError>& error) {
    if (connection.data().empty()) {
        failWithError(error);
        return;
    }
    auto text = HVDataJSON(connection.data());
    std::string failure = "The answer is not UTF-8 text";
    fnd::Value json = text ? fnd::parseJSON(*text, &failure) : fnd::Value();
    if (!text || !failure.empty()) {
        failWithError(HVError::errorWithCode(HVErrorCodeLocalFailure, failure));
        return;
    }
    HVAttendeeError attendeeError;
    std::optional<HVError> parsingError;
    if (!attendeeError.parseJSON(json, &parsingError)) {
        // The parser quotes the answer, which may hold tokens.
        if (parsingError)
            parsingError = HVError(parsingError->domain(), parsingError->code(),
                                   HVRedactedJSONText(parsingError->localizedDescription()));
        failWithError(parsingError);
        return;
    }
    handleAttendeeError(attendeeError, std::any_cast<ConnectionContext>(connection.context()));
}

// Chooses the next step from the server's error and from how the refused request was sent.
void HVAttendeeRequest::handleAttendeeError(const HVAttendeeError& error, unsigned context) {
    auto nonEmpty = [](const std::optional<std::string>& token) { return token && !token->empty(); };
    switch (error.identifier()) {
    case HVAttendeeError::MissingToken:
        // No stored token calls for a sign-in. If a token was sent and is still reported missing,
        // another try would end the same way, so the run fails. If one is stored but the request
        // went without it, for instance because another runner has just signed in, it is sent
        // again with the token.
        if (!nonEmpty(accessToken()))
            signIn();
        else if (context == ContextWithToken)
            failWithErrorDescription(kInvalidAccessToken);
        else
            retry();
        break;
    case HVAttendeeError::ExpiredToken:
        // A renewed token that is refused again, or a renewal refused as expired, ends the run.
        if (renewed_ || context == ContextRenewal) {
            // Example: the first answer says expired, the token is renewed and the request
            // repeated; if that is answered with expired as well, renewed_ is already true and the
            // run ends here.
            failWithErrorDescription(kInvalidAccessToken);
        } else if (nonEmpty(refreshToken())) {
            // Set before the renewal is sent, so that its outcome already counts as the one
            // renewal of the run.
            renewed_ = true;
            renewAccessToken();
        } else {
            signIn();
        }
        break;
    case HVAttendeeError::InvalidToken:
        signIn();
        break;
    case HVAttendeeError::EmailNotConfirmed:
        // The stored tokens are kept; the extra button title lets the presenter offer signing out.
        showError(error.localizedDescription(), fnd::localizedString("global_sign_out"));
        break;
    default:
        // Reached for the remaining identifiers, Unknown included: both tokens are removed, so the
        // next run starts without one.
        signOut();
        showError(error.localizedDescription());
        break;
    }
}

void HVAttendeeRequest::showError(const std::string& message, const std::string& otherButtonTitle) {
    if (const auto& presenter = errorPresenter())
        presenter(message, otherButtonTitle);
    else
        fnd::log("HVAttendeeRequest: no one shows the error: {}", message);
}

void HVAttendeeRequest::failWithErrorDescription(const std::string& description) {
    failWithError(HVError::errorWithCode(HVErrorCodeServerMessage, description));
}

// The log gets a redacted text, the delegate the error as it is. The delegate is held weakly; if
// it is gone, the failure is only logged.
void HVAttendeeRequest::failWithError(const std::optional<HVError>& error) {
    fnd::log("HVAttendeeRequest failed with error: {}",
             error ? HVRedactedJSONText(error->localizedDescription()) : std::string("(null)"));
    if (auto delegate = delegate_.lock())
        delegate->didFailWithError(*this, error);
}

void HVAttendeeRequest::finishWithResponse(const std::string& response) {
    if (auto delegate = delegate_.lock())
        delegate->didFinishWithResponse(*this, response);
}

// ---- tokens ----

void HVAttendeeRequest::signOut() {
    setAccessToken(std::nullopt);
    setRefreshToken(std::nullopt);
}

std::optional<std::string> HVAttendeeRequest::accessToken() {
    return keychainValueForKey(kAccessTokenKey);
}

std::optional<std::string> HVAttendeeRequest::refreshToken() {
    return keychainValueForKey(kRefreshTokenKey);
}

void HVAttendeeRequest::setAccessToken(const std::optional<std::string>& token) {
    setKeychainValue(token, kAccessTokenKey);
}

void HVAttendeeRequest::setRefreshToken(const std::optional<std::string>& token) {
    setKeychainValue(token, kRefreshTokenKey);
}

// The name holds the bundle identifier, the event and the key, ending in ".12.accessToken" for
// event 12, so a sign-in to one event does not carry over to another. Without a running event
// there is no name: reads give nothing and writes are dropped.
std::optional<std::string> HVAttendeeRequest::keychainAccountForKey(std::string_view key) {
    auto environment = HVRequestEnvironment::current();
    auto eventId = environment.runningEventId ? environment.runningEventId() : std::nullopt;
    if (!eventId)
        return std::nullopt;
    return config()->bundleIdentifier() + "." + std::to_string(*eventId) + "." + std::string(key);
}

std::optional<std::string> HVAttendeeRequest::keychainValueForKey(std::string_view key) {
    auto account = keychainAccountForKey(key);
    if (!account)
        return std::nullopt;
    return device::Keychain::shared()->password(keychainService, *account);
}

void HVAttendeeRequest::setKeychainValue(const std::optional<std::string>& value, std::string_view key) {
    auto account = keychainAccountForKey(key);
    if (!account)
        return;
    auto keychain = device::Keychain::shared();
    auto stored = keychain->password(keychainService, *account);
    if (!value || value->empty()) {
        if (stored) {
            keychain->removePassword(keychainService, *account);
            return;
        }
        if (!value)
            return;
    }
    // An unchanged token is not written again.
    if (stored == value)
        return;
    // The value is present here, since both branches above return when it is null.
    keychain->setPassword(keychainService, *account, *value);
}

// Reads the answer to a renewal. Both tokens must be there as text: an answer with a new access
// token but no refresh token is a failure, and the stored pair then stays as it was.
std::optional<HVAttendeeTokenInfo>
HVAttendeeRequest::tokenInfoWithJSON(const std::optional<std::string>& json, std::optional<HVError>* error) {
    auto fail = [&](HVError failure) -> std::optional<HVAttendeeTokenInfo> {
        if (error)
            *error = std::move(failure);
        return std::nullopt;
    };
    if (!json || json->empty())
        return fail(renewParsingError(json));
    std::string failure;
    fnd::Value value = fnd::parseJSON(*json, &failure);
    if (!failure.empty())
        return fail(HVError::errorWithCode(HVErrorCodeLocalFailure, failure));
    if (!value.isDictionary() || !value["access_token"].isText() || !value["refresh_token"].isText())
        return fail(renewParsingError(json));
    return HVAttendeeTokenInfo{std::string(value["access_token"].asText()),
                               std::string(value["refresh_token"].asText())};
}
