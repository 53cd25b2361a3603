// The three-legged OAuth 1.0a log-in the Twitter and LinkedIn clients share: a request token, the service's
// authorisation page in the overlay, the access token kept in the credential store (under the consumer key),
// and JSON resources read once logged in. Every request is signed; nothing secret is logged.
#pragma once

#include "Base/Core/HVError.h"
#include "Modules/Accounts/QoOAuthEngine.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HVAuthorizationOverlay;

class HVOAuthClient : public QoOAuthEngine {
public:
    using Completion = std::function<void(std::optional<HVError> error)>;
    // The parsed answer (null when there is none or it is not JSON) and the failure.
    using JSONCompletion = std::function<void(const fnd::Value& answer, std::optional<HVError> error)>;

    // What the service is: its token paths, the error of a cancelled log-in, the panel size on a pad.
    struct Service {
        std::string requestTokenPath;
        std::string accessTokenPath;
        std::string cancelledDomain;
        std::string cancelledDescription;
        gfx::Size padPanelSize;
    };

    // Restores the access token kept in the credential store.
    HVOAuthClient(std::string hostName, std::string consumerKey, std::string consumerSecret,
                  std::string callback, Service service);
    virtual ~HVOAuthClient();

    // The progress texts of a log-in ("Requesting Tokens...", ...).
    void setStatusHandler(std::function<void(const std::string&)> handler) { status_ = std::move(handler); }

    // Runs the whole log-in; a second one replaces the completion of the first.
    void authenticateWithCompletionBlock(Completion completion);
    // Exchanges the authorised request token of the callback's query for an access token.
    void resumeAuthenticationFlowWithURL(const std::string& url);
    // Ends the log-in in progress with the cancellation error.
    void cancelAuthentication();
    bool isAuthenticating() const { return static_cast<bool>(oAuthCompletionBlock_); }
    // Log-out: the credential store's item, the token and the screen name go.
    void forgetStoredToken();
    const std::optional<std::string>& screenName() const { return screenName_; }

    void storeOAuthTokenInKeychain();
    void retrieveOAuthTokenFromKeychain();
    void removeOAuthTokenFromKeychain();

    // Shows the overlay with the page; its close button cancels the log-in.
    void openURL(const std::string& url);
    void close();
    // The overlay while it is shown.
    std::shared_ptr<HVAuthorizationOverlay> view() const { return view_.lock(); }

    // The user's profile and friends, logging in first when needed.
    virtual void getUserInfoWithCompletionBlock(JSONCompletion completion) = 0;
    virtual void getFriendsWithCompletionBlock(JSONCompletion completion) = 0;

    // The error a cancelled log-in ends with.
    HVError cancellationError() const;
    bool isCancellation(const std::optional<HVError>& error) const;

protected:
    enum class CallbackKind { None, Refused, Authorised };
    // The service's authorisation page for the request token held now.
    virtual std::string authorizeURLString() const = 0;
    // Whether an address the page wants to load is the service's answer, and which.
    virtual CallbackKind callbackKind(const std::string& url) const = 0;

    // When not logged in: logs in, then runs `again` (or `failed` with the log-in's error), and answers true.
    bool authenticateFirst(std::function<void()> again, std::function<void(HVError)> failed);
    // A signed GET over TLS of the JSON resource the maker names (the path and its parameters), made once
    // logged in: a log-in runs first when needed.
    using ResourceMaker = std::function<std::pair<std::string, net::Parameters>()>;
    void getJSON(ResourceMaker resource, JSONCompletion completion);
    // A signed request over TLS once logged in: the answer's text, or the failure.
    void send(const std::shared_ptr<net::NetworkOperation>& operation, Completion completion,
              bool signOnlyWithOAuthParams = false);
    void status(const std::string& text) const;
    static HVError networkError(const net::Error& error);

private:
    friend class HVAuthorizationOverlay;
    bool takeAnswer(const std::string& url);
    void overlayClosed();
    void finish(std::optional<HVError> error);

    Service service_;
    Completion oAuthCompletionBlock_;
    std::optional<std::string> screenName_;
    std::function<void(const std::string&)> status_;
    std::weak_ptr<HVAuthorizationOverlay> view_;
};
