// Facebook log-in and Graph requests: a session (created, with a cached token, opening, open, closed) that
// opens through Facebook's log-in dialog in the authorisation overlay and keeps its token in the credential
// store, and a connection that sends Graph requests by path and can be cancelled.
#pragma once

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/NetworkOperation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVAuthorizationOverlay;
namespace net {
class NetworkEngine;
}

enum class HVFacebookSessionState { Created, CreatedTokenLoaded, Opening, Open, ClosedLoginFailed, Closed };

class HVFacebookSession : public std::enable_shared_from_this<HVFacebookSession> {
public:
    using Handler = std::function<void(HVFacebookSession&, HVFacebookSessionState, std::optional<HVError>)>;

    // A session of the application with the permissions; a token kept by an earlier session makes it
    // "created with a cached token".
    HVFacebookSession(std::string appId, std::vector<std::string> permissions, std::string dialogHost);
    ~HVFacebookSession();

    HVFacebookSessionState state() const { return state_; }
    bool isOpen() const { return state_ == HVFacebookSessionState::Open; }
    const std::string& accessToken() const { return accessToken_; }
    const std::string& appId() const { return appId_; }

    // Opens with the cached token at once, else through the log-in dialog in the overlay. The handler is
    // called once, on the main thread.
    void openWithCompletionHandler(Handler handler);
    // Closed, and the cached token forgotten.
    void closeAndClearTokenInformation();

    // The error of a dialog the user closed or refused.
    static HVError loginCancelledError();
    static bool isLoginCancelled(const std::optional<HVError>& error);
    static constexpr const char* redirectURI = "fbconnect://success";

private:
    friend class HVAuthorizationOverlay;
    bool takeAnswer(const std::string& url);
    void overlayClosed();
    void finish(std::optional<HVError> error);

    std::string appId_;
    std::vector<std::string> permissions_;
    std::string dialogHost_;
    HVFacebookSessionState state_ = HVFacebookSessionState::Created;
    std::string accessToken_;
    std::string dialogState_;
    Handler handler_;
    std::weak_ptr<HVAuthorizationOverlay> overlay_;
};

// A Graph request: its session, path, parameters and method; a picture travels as a file part.
struct HVGraphRequest {
    std::shared_ptr<HVFacebookSession> session;
    std::string graphPath;
    net::Parameters parameters;
    std::string method = "GET";
    gfx::ImagePtr picture;
};

class HVGraphRequestConnection : public std::enable_shared_from_this<HVGraphRequestConnection> {
public:
    // The answer's JSON (null when there is none) and the failure (the Graph's message, the HTTP status as
    // the code).
    using Handler = std::function<void(HVGraphRequestConnection&, const fnd::Value& result,
                                       std::optional<HVError> error)>;

    explicit HVGraphRequestConnection(std::string graphHost);
    ~HVGraphRequestConnection();

    void addRequest(HVGraphRequest request, Handler handler);
    void start();
    // A cancelled connection never calls its handlers.
    void cancel();

private:
    std::shared_ptr<net::NetworkEngine> engine_;
    std::vector<std::pair<HVGraphRequest, Handler>> requests_;
    bool cancelled_ = false;
};
