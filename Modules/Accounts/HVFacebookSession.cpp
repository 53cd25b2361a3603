/*
 * Opens a Facebook session from a token in the keychain or through the log-in dialog, and sends
 * Graph requests with that token. A log-in runs from openWithCompletionHandler to the overlay,
 * whose addresses come back through takeAnswer and whose closing comes back through overlayClosed;
 * these outcomes end in finish, which sets the state and calls the handler. A connection queues
 * requests with addRequest, sends them in start, and stays silent for good after cancel.
 */
#include "Modules/Accounts/HVFacebookSession.h"

#include "Modules/Accounts/HVAuthorizationOverlay.h"
#include "Modules/Accounts/QoOAuthEngine.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Net/NetworkEngine.h"

namespace {

// The keychain entry is found by this name together with the application id. Loading, saving and
// removing the token must use the same pair, or a log-out would leave the token behind.
constexpr const char* tokenService = "com.facebook.sdk";

// The pairs of the query and of the fragment, decoded.
std::map<std::string, std::string> answerValues(const std::string& url) {
    std::map<std::string, std::string> values;
    const std::size_t hash = url.find('#');
    const std::string beforeFragment = url.substr(0, hash);
    const std::size_t question = beforeFragment.find('?');
    std::string pairs = question == std::string::npos ? std::string() : beforeFragment.substr(question + 1);
    if (hash != std::string::npos)
        pairs += "&" + url.substr(hash + 1);
    // Names and values are decoded after the split, so an encoded "&" or "=" inside a value does
    // not break its pair. A repeated name keeps the value assigned last.
    for (const auto& [name, value] : oauth::splitPairs(pairs))
        values[oauth::decode(name)] = oauth::decode(value);
    return values;
}

} // namespace

HVFacebookSession::HVFacebookSession(std::string appId, std::vector<std::string> permissions,
                                     std::string dialogHost)
    : appId_(std::move(appId)), permissions_(std::move(permissions)), dialogHost_(std::move(dialogHost)) {
    // A cached token does not open the session: isOpen() stays false until
    // openWithCompletionHandler is called. An empty stored token counts as none.
    if (auto cached = device::Keychain::shared()->password(tokenService, appId_);
        cached && !cached->empty()) {
        accessToken_ = *cached;
        state_ = HVFacebookSessionState::CreatedTokenLoaded;
    }
}

HVFacebookSession::~HVFacebookSession() {
    if (auto overlay = overlay_.lock())
        overlay->dismiss();
}

HVError HVFacebookSession::loginCancelledError() {
    return HVError("com.facebook.sdk", 2, "com.facebook.sdk:UserLoginCancelled");
}

// Compares the domain and the description, because a failed log-in uses the same domain as a
// cancelled one.
bool HVFacebookSession::isLoginCancelled(const std::optional<HVError>& error) {
    return error && error->domain() == "com.facebook.sdk" &&
           error->localizedDescription() == loginCancelledError().localizedDescription();
}

// The state is set before the handler runs, so the handler can rely on isOpen(). The handler is
// moved out of the member first, so it is called at most once and may itself start another log-in.
void HVFacebookSession::finish(std::optional<HVError> error) {
    state_ = error ? HVFacebookSessionState::ClosedLoginFailed : HVFacebookSessionState::Open;
    if (auto overlay = overlay_.lock())
        overlay->dismiss();
    overlay_.reset();
    if (auto handler = std::exchange(handler_, {}))
        handler(*this, state_, std::move(error));
}

void HVFacebookSession::openWithCompletionHandler(Handler handler) {
    if (state_ == HVFacebookSessionState::Open) {
        if (handler)
            handler(*this, state_, std::nullopt);
        return;
    }
    handler_ = std::move(handler);
    // The cached token is accepted without asking the server, and the handler runs before this
    // call returns. A token that is no longer valid shows only when a Graph request fails.
    if (state_ == HVFacebookSessionState::CreatedTokenLoaded) {
        finish(std::nullopt);
        return;
    }
    state_ = HVFacebookSessionState::Opening;
    // A fresh value the dialog's answer must carry back: only the answer to this dialog opens the session.
    dialogState_ = fnd::makeUuidString();
    // Joins the permissions with commas: "email" and "user_website" become "email,user_website".
    std::string scope;
    for (const auto& permission : permissions_)
        scope += (scope.empty() ? "" : ",") + permission;
    // Trailing slashes are dropped so that the path below does not begin with a double slash.
    std::string host = dialogHost_;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    const std::string url = "https://" + host + "/dialog/oauth?client_id=" + oauth::encode(appId_) +
                            "&redirect_uri=" + oauth::encode(redirectURI) + "&scope=" + oauth::encode(scope) +
                            "&response_type=token&display=touch&state=" + oauth::encode(dialogState_);
    // The session must be owned by a shared_ptr, as shared_from_this() requires. Only a weak
    // pointer to the overlay is kept here.
    overlay_ = HVAuthorizationOverlay::show(url, {490, 310},
                                            HVAuthorizationOverlay::forwardingTo(shared_from_this()));
    // Without an overlay no answer could ever arrive, so the log-in fails at once and the handler
    // still hears of it.
    if (!overlay_.lock())
        finish(HVError::errorWithCode(HVErrorCodeLocalFailure, "No window to show the log-in dialog in."));
}

void HVFacebookSession::overlayClosed() {
    // Forgotten first, so that finish() does not dismiss an overlay that has already closed.
    overlay_.reset();
    finish(loginCancelledError());
}

// Returns false for an address that is not the redirect, and true for one that is, even when its
// content is ignored.
bool HVFacebookSession::takeAnswer(const std::string& url) {
    if (url.rfind(redirectURI, 0) != 0)
        return false;
    auto values = answerValues(url);
    // Answers of another dialog, or when none is open, are not acted on.
    if (state_ != HVFacebookSessionState::Opening || values["state"] != dialogState_)
        return true;
    // The token is in the member and in the keychain before finish() runs, so the handler can send
    // Graph requests immediately.
    if (!values["access_token"].empty()) {
        accessToken_ = values["access_token"];
        device::Keychain::shared()->setPassword(tokenService, appId_, accessToken_);
        // A refusal can be named by either field. It is reported exactly like closing the overlay,
        // so callers treat both as a cancelled log-in.
        finish(std::nullopt);
    } else if (values["error_reason"] == "user_denied" || values["error"] == "access_denied") {
        finish(loginCancelledError());
    } else {
        finish(HVError("com.facebook.sdk", 1,
                       values["error_description"].empty() ? "The log-in failed."
                                                           : values["error_description"]));
    }
    return true;
}

// A log-in still in progress is dropped without calling its handler. The stored token is removed
// too, so the next session of this application begins without one.
void HVFacebookSession::closeAndClearTokenInformation() {
    if (auto overlay = overlay_.lock())
        overlay->dismiss();
    overlay_.reset();
    handler_ = {};
    accessToken_.clear();
    device::Keychain::shared()->removePassword(tokenService, appId_);
    state_ = HVFacebookSessionState::Closed;
}

// ---- Graph requests ----

HVGraphRequestConnection::HVGraphRequestConnection(std::string graphHost)
    : engine_(net::NetworkEngine::make(std::move(graphHost))) {}

HVGraphRequestConnection::~HVGraphRequestConnection() {
    engine_->cancelAllOperations();
}

void HVGraphRequestConnection::addRequest(HVGraphRequest request, Handler handler) {
    requests_.emplace_back(std::move(request), std::move(handler));
}

void HVGraphRequestConnection::start() {
    std::weak_ptr<HVGraphRequestConnection> weak = weak_from_this();
    // The queue is emptied before anything is sent, so a second start() does not send the same
    // requests again.
    for (auto& [request, handler] : std::exchange(requests_, {})) {
        auto operation =
            engine_->operationWithPath(request.graphPath, request.parameters, request.method, true);
        if (request.session && !request.session->accessToken().empty())
            operation->setHeader("Authorization", "Bearer " + request.session->accessToken());
        // A picture that cannot be encoded as PNG is left out, and the request goes without it.
        if (request.picture)
            if (auto png = request.picture->pngData(); !png.empty())
                operation->addData(std::string(png.begin(), png.end()), "picture", "image/png",
                                   "picture.png");
        // The callbacks hold the connection weakly, so its owner must keep it until the answer; if
        // it is gone or cancelled, they return without calling the handler.
        operation->addCompletionHandler(
            [weak, handler = handler](net::NetworkOperation& answered) {
                auto self = weak.lock();
                if (!self || self->cancelled_ || !handler)
                    return;
                handler(*self, fnd::parseJSON(answered.responseData()), std::nullopt);
            },
            [weak, handler = handler](net::NetworkOperation& answered, const net::Error& error) {
                auto self = weak.lock();
                if (!self || self->cancelled_ || !handler)
                    return;
                // An error body such as {"error": {"message": "Expired"}} yields "Expired"; with
                // no such text, the network error's own message is used.
                fnd::Value body = fnd::parseJSON(answered.responseData());
                const fnd::Value& message = body["error"]["message"];
                handler(*self, {},
                        HVError("com.facebook.sdk", error.code,
                                message.isText() ? message.stringValue() : error.message));
            });
        engine_->enqueueOperation(operation);
    }
}

void HVGraphRequestConnection::cancel() {
    // Set before the operations are cancelled, so a callback that the cancelling itself may
    // trigger already finds the flag raised.
    cancelled_ = true;
    requests_.clear();
    engine_->cancelAllOperations();
}
