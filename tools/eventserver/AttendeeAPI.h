// The stand-in's attendee API of version 4: sign-up, log-in, token renewal and a token-protected path, with
// tokens that expire after a lifetime on the API's own clock or on command.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace eventserver {

struct RecordedRequest;

// What a route answers.
struct AttendeeAnswer {
    int status = 200;
    std::string body;
};

struct AttendeeTokens {
    std::string accessToken;
    std::string refreshToken;
};

class AttendeeAPI {
public:
    // The protected test path, under "v<version>/": answers the attendee's e-mail and a text holding "&amp;".
    static constexpr const char* kProtectedPath = "attendee/profile";

    // The Base64 "user:password" the client must send as "Basic <text>"; empty refuses every client.
    void setClientAuthorization(std::string authorization);
    // An account that can log in; the password is kept as its SHA-1 digest, as clients send it.
    void addAccount(const std::string& email, const std::string& password, bool confirmed = true);
    void setConfirmed(const std::string& email, bool confirmed);
    // Tokens issued from now on last this many seconds of the API's clock (0: expired at once).
    void setTokenLifetime(int64_t seconds);
    void advanceClock(int64_t seconds);
    // Every access token issued so far is expired; refresh tokens still renew.
    void expireAccessTokens();
    // Signs the account in as a log-in would (for tests that start signed in).
    std::optional<AttendeeTokens> issueTokens(const std::string& email);
    // How many accounts exist.
    size_t accountCount() const;
    // The e-mail of the confirmed attendee whose live access token the request carries in its address
    // ("access_token"); nothing, with the refusal to answer, otherwise. Other protected routes check with it.
    std::optional<std::string> authorizedAttendee(const RecordedRequest& request,
                                                  AttendeeAnswer* refusal) const;
    // "First Last" of the account, its e-mail when it has no name.
    std::string displayName(const std::string& email) const;

    // Whether `route` (the path after "/v<version>/") is one of the API's.
    static bool serves(const std::string& route);
    // Answers one of the API's routes; the Api-Key has been checked.
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& route);

private:
    struct Account {
        std::string passwordDigest;
        std::string firstName, lastName;
        bool confirmed = true;
    };
    struct AccessToken {
        std::string email;
        int64_t expires = 0;
    };

    AttendeeAnswer login(const RecordedRequest& request);
    AttendeeAnswer signup(const RecordedRequest& request);
    AttendeeAnswer refresh(const RecordedRequest& request);
    AttendeeAnswer profile(const RecordedRequest& request);
    bool clientAccepted(const RecordedRequest& request) const;
    std::optional<std::string> authorized(const RecordedRequest& request, AttendeeAnswer* refusal) const;
    AttendeeTokens issue(const std::string& email);

    mutable std::mutex mutex_;
    std::string clientAuthorization_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, AccessToken> accessTokens_;
    std::map<std::string, std::string> refreshTokens_; // refresh token -> e-mail
    int64_t now_ = 0;
    int64_t lifetime_ = 3600;
    uint64_t issued_ = 0;
};

// The body of an attendee error: {"error":{"devMsge":..., "usrMsge":..., "code":...}}.
std::string attendeeErrorJSON(const std::string& identifier, const std::string& message, int code);
// An answer with that body and the status as its code.
AttendeeAnswer attendeeError(int status, const std::string& identifier, const std::string& message);

} // namespace eventserver
