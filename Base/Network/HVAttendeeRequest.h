// Runs one token-protected request of the attendee API: adds the stored access token, signs the attendee in
// when there is none, renews an expired token once and retries, and reports the answer to its delegate.
// Also the home of the attendee's tokens, one pair per event in the credential store.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HVAttendeeError;
class HVAttendeeRequest;

// Both callbacks are optional; at most one of them is called per start.
class HVAttendeeRequestDelegate {
public:
    virtual ~HVAttendeeRequestDelegate() = default;
    // An answer below 400, body text with "&amp;" replaced.
    virtual void didFinishWithResponse(HVAttendeeRequest& request, const std::string& response) {
        (void)request, (void)response;
    }
    // The request failed; the error is absent for an HTTP failure without a body.
    virtual void didFailWithError(HVAttendeeRequest& request, const std::optional<HVError>& error) {
        (void)request, (void)error;
    }
};

// The parsed token answer of a log-in, sign-up or renewal.
struct HVAttendeeTokenInfo {
    std::string accessToken;
    std::string refreshToken;
};

class HVAttendeeRequest final : public HVConnectionDelegate,
                                public std::enable_shared_from_this<HVAttendeeRequest> {
public:
    // Connection contexts of the runner's own sends.
    enum ConnectionContext : unsigned { ContextWithoutToken = 0, ContextWithToken = 1, ContextRenewal = 2 };

    using SuccessBlock = std::function<void(const std::string& accessToken, const std::string& refreshToken)>;
    using ErrorBlock = std::function<void(const std::optional<HVError>& error)>;
    // Presents the attendee sign-in; calls one block when it ends, neither when the attendee closes it.
    using SignInPresenter = std::function<void(SuccessBlock success, ErrorBlock error)>;
    // Shows the server's refusal to the attendee; a second button titled `otherButtonTitle`, when not empty,
    // signs the attendee out.
    using ErrorPresenter =
        std::function<void(const std::string& message, const std::string& otherButtonTitle)>;

    // The credential store's service of the attendee tokens.
    static constexpr const char* keychainService = "com.sarvik.attendee";

    // Keeps the caller's request as it is (it is never finalised: every send finalises a copy).
    static std::shared_ptr<HVAttendeeRequest> initWithRequest(HVRequest request);
    ~HVAttendeeRequest() override;

    std::shared_ptr<HVAttendeeRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVAttendeeRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    // The caller's own tag, read back in the callbacks.
    std::int64_t context() const { return context_; }
    void setContext(std::int64_t context) { context_ = context; }
    const std::optional<HVRequest>& request() const { return request_; }
    void setRequest(std::optional<HVRequest> request) { request_ = std::move(request); }
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

    // Sends the request: with the stored token when there is one, else without. A running send is cancelled.
    // The runner stays alive while a send or the sign-in is under way, so callers may drop it.
    void start();
    void retry();
    void renewAccessToken();
    void signIn();
    void handleAttendeeError(const HVAttendeeError& error, unsigned context);
    void showError(const std::string& message, const std::string& otherButtonTitle = {});
    void failWithErrorDescription(const std::string& description);
    void failWithError(const std::optional<HVError>& error);
    void finishWithResponse(const std::string& response);

    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

    // Tokens of the running event; every read asks the credential store again.
    static void signOut();
    static std::optional<std::string> accessToken();
    static std::optional<std::string> refreshToken();
    static void setAccessToken(const std::optional<std::string>& token);
    static void setRefreshToken(const std::optional<std::string>& token);
    // "<bundle id>.<event id>.<key>"; nothing without a running event.
    static std::optional<std::string> keychainAccountForKey(std::string_view key);
    static std::optional<std::string> keychainValueForKey(std::string_view key);
    // An empty or absent value removes a stored item; with none stored, an empty value is written and an
    // absent one changes nothing.
    static void setKeychainValue(const std::optional<std::string>& value, std::string_view key);
    // The token answer, or nothing with the error (code 110; the tokens of the text are masked in it).
    static std::optional<HVAttendeeTokenInfo> tokenInfoWithJSON(const std::optional<std::string>& json,
                                                                std::optional<HVError>* error);

    // A POST of the attendee API ("v<apiVersion>/<operation>", version 4, reloading) with the common
    // parameters and the client's Basic authorization: the log-in, sign-up and renewal requests.
    static HVRequest clientRequest(const std::string& operation);

    // The sign-in screen's module installs it.
    static void setSignInPresenter(SignInPresenter presenter);
    // The application installs it at launch (installAttendeeErrorPresenter); without one the error is logged.
    static void setErrorPresenter(ErrorPresenter presenter);

private:
    explicit HVAttendeeRequest(HVRequest request) : request_(std::move(request)) {}
    void send(HVRequest request, ConnectionContext context);
    void fail(HVConnection& connection, const std::optional<HVError>& error);

    std::weak_ptr<HVAttendeeRequestDelegate> delegate_;
    std::int64_t context_ = 0;
    std::optional<HVRequest> request_;
    std::shared_ptr<HVConnection> connection_;
    // One renewal and one sign-in per start: a server that refuses every new token ends the run.
    bool renewed_ = false;
    bool signedIn_ = false;
};
