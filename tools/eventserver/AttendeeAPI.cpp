/*
 * Plays an attendee account service in memory: accounts log in or sign up for a pair of tokens, a
 * refresh token buys a new pair, and an access token opens the protected path. handle() takes the
 * mutex once and passes the request to a private method for its route, and those methods end in
 * issue() when they grant tokens. Expiry is measured on a counter that moves only through
 * advanceClock(), so no real time is involved. The public methods lock for themselves, so the
 * private ones must not call them.
 */
#include "tools/eventserver/AttendeeAPI.h"

#include "Platform/Crypto/Crypto.h"
#include "tools/eventserver/EventServer.h"

#include <algorithm>
#include <cctype>

namespace eventserver {

namespace {

const char* const kLoginRoute = "auth/login";
const char* const kSignupRoute = "auth/signup";
const char* const kRefreshRoute = "auth/refreshtoken";

// Sign-up errors stand at the top level of the body.
AttendeeAnswer signupError(int status, const std::string& identifier, const std::string& message) {
    return {status, "{\"devMsge\":" + jsonQuote(identifier) + ",\"usrMsge\":" + jsonQuote(message) + "}"};
}

AttendeeAnswer tokenAnswer(const AttendeeTokens& tokens) {
    return {200, "{\"access_token\":" + jsonQuote(tokens.accessToken) + ",\"refresh_token\":" +
                     jsonQuote(tokens.refreshToken) + ",\"token_type\":\"bearer\",\"expires_in\":3600}"};
}

// Accepts the 40 lowercase hexadecimal digits of a SHA-1 digest. Uppercase digits fail, because
// digests are later compared as plain text.
bool isDigest(const std::string& text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::string attendeeErrorJSON(const std::string& identifier, const std::string& message, int code) {
    return "{\"error\":{\"devMsge\":" + jsonQuote(identifier) + ",\"usrMsge\":" + jsonQuote(message) +
           ",\"code\":" + std::to_string(code) + "}}";
}

AttendeeAnswer attendeeError(int status, const std::string& identifier, const std::string& message) {
    return {status, attendeeErrorJSON(identifier, message, status)};
}

void AttendeeAPI::setClientAuthorization(std::string authorization) {
    std::lock_guard lock(mutex_);
    clientAuthorization_ = std::move(authorization);
}

// An account already under this e-mail is replaced, names included; tokens issued to it stay in
// their maps.
void AttendeeAPI::addAccount(const std::string& email, const std::string& password, bool confirmed) {
    std::lock_guard lock(mutex_);
    accounts_[email] = Account{crypto::sha1Hex(password), {}, {}, confirmed};
}

// An unknown e-mail gets an account here with an empty digest. No log-in can match it, because
// login() insists on 40 characters.
void AttendeeAPI::setConfirmed(const std::string& email, bool confirmed) {
    std::lock_guard lock(mutex_);
    accounts_[email].confirmed = confirmed;
}

void AttendeeAPI::setTokenLifetime(int64_t seconds) {
    std::lock_guard lock(mutex_);
    lifetime_ = seconds;
}

void AttendeeAPI::advanceClock(int64_t seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
}

// The smaller of the two times is kept, so a token that ran out earlier is not moved forward. A
// token whose time equals now_ already counts as expired.
void AttendeeAPI::expireAccessTokens() {
    std::lock_guard lock(mutex_);
    for (auto& [token, entry] : accessTokens_)
        entry.expires = std::min(entry.expires, now_);
}

// Confirmation is not checked here: an unconfirmed account gets its tokens, and authorized() then
// refuses them with 403.
std::optional<AttendeeTokens> AttendeeAPI::issueTokens(const std::string& email) {
    std::lock_guard lock(mutex_);
    if (!accounts_.count(email))
        return std::nullopt;
    return issue(email);
}

size_t AttendeeAPI::accountCount() const {
    std::lock_guard lock(mutex_);
    return accounts_.size();
}

// Tokens carry "+", "/" and "=" as Base64 tokens do, so that a client that does not escape them is caught.
AttendeeTokens AttendeeAPI::issue(const std::string& email) {
    ++issued_;
    std::string seed = email + "#" + std::to_string(issued_);
    AttendeeTokens tokens{"at+" + crypto::base64Encode(crypto::sha1("access " + seed)),
                          "rt/" + crypto::base64Encode(crypto::sha1("refresh " + seed))};
    // The end is fixed at issue, so a later setTokenLifetime() does not touch it. Issued at 100
    // with a lifetime of 3600, the token works through 3699 and is refused from 3700.
    accessTokens_[tokens.accessToken] = AccessToken{email, now_ + lifetime_};
    refreshTokens_[tokens.refreshToken] = email;
    return tokens;
}

bool AttendeeAPI::serves(const std::string& route) {
    return route == kLoginRoute || route == kSignupRoute || route == kRefreshRoute || route == kProtectedPath;
}

// The lock covers the whole route, so finding a refresh token and spending it cannot interleave
// with another request. The protected path is taken before the method check and so answers any
// method.
AttendeeAnswer AttendeeAPI::handle(const RecordedRequest& request, const std::string& route) {
    std::lock_guard lock(mutex_);
    if (route == kProtectedPath)
        return profile(request);
    if (request.method != "POST")
        return attendeeError(405, "invalid_request", "Method not allowed");
    if (route == kLoginRoute)
        return login(request);
    if (route == kSignupRoute)
        return signup(request);
    // What is left is taken as a renewal, so callers ask serves() before coming here.
    return refresh(request);
}

bool AttendeeAPI::clientAccepted(const RecordedRequest& request) const {
    return !clientAuthorization_.empty() &&
           request.header("Authorization") == "Basic " + clientAuthorization_;
}

AttendeeAnswer AttendeeAPI::login(const RecordedRequest& request) {
    if (!clientAccepted(request))
        return attendeeError(401, "invalid_client", "Unknown client");
    auto form = request.formValues();
    // form is a local copy, and indexing it gives an empty text for a missing field, so missing
    // and empty are refused alike.
    if (form["grant_type"] != "password" || form["username"].empty() || !isDigest(form["password"]))
        return attendeeError(400, "invalid_request", "Missing or malformed parameters");
    auto account = accounts_.find(form["username"]);
    // The client sends the digest itself, so both sides are compared as they stand. An unknown
    // e-mail and a wrong password get the same answer.
    if (account == accounts_.end() || account->second.passwordDigest != form["password"])
        return attendeeError(401, "invalid_credentials", "Wrong e-mail or password");
    // Checked after the password, so this refusal is seen only with the right one.
    if (!account->second.confirmed)
        return attendeeError(403, "email_not_confirmed", "E-mail not confirmed");
    return tokenAnswer(issue(account->first));
}

AttendeeAnswer AttendeeAPI::signup(const RecordedRequest& request) {
    if (!clientAccepted(request))
        return signupError(401, "invalid_client", "Unknown client");
    auto form = request.formValues();
    if (form["firstname"].empty() || form["lastname"].empty() || form["email"].empty() ||
        !isDigest(form["password"]))
        return signupError(400, "invalid_request", "Missing or malformed parameters");
    auto existing = accounts_.find(form["email"]);
    // An existing account is never overwritten by a sign-up; the message tells whether it still
    // waits for confirmation.
    if (existing != accounts_.end())
        return existing->second.confirmed ? signupError(409, "user_exist", "User exists")
                                          : signupError(409, "email_not_confirmed", "E-mail not confirmed");
    // The new account counts as confirmed at once, so the tokens answered below work immediately.
    accounts_[form["email"]] = Account{form["password"], form["firstname"], form["lastname"], true};
    return tokenAnswer(issue(form["email"]));
}

AttendeeAnswer AttendeeAPI::refresh(const RecordedRequest& request) {
    if (!clientAccepted(request))
        return attendeeError(401, "invalid_client", "Unknown client");
    auto form = request.formValues();
    if (form["grant_type"] != "refresh_token" || form["refresh_token"].empty())
        return attendeeError(400, "invalid_request", "Missing or malformed parameters");
    auto found = refreshTokens_.find(form["refresh_token"]);
    if (found == refreshTokens_.end())
        return attendeeError(401, "invalid_token", "Unknown refresh token");
    // Copied out first, because erasing the entry ends the life of the text that found points to.
    std::string email = found->second;
    // A refresh token renews once.
    refreshTokens_.erase(found);
    return tokenAnswer(issue(email));
}

// The locking entry for other routes; profile() calls authorized() directly because handle()
// already holds the mutex.
std::optional<std::string> AttendeeAPI::authorizedAttendee(const RecordedRequest& request,
                                                           AttendeeAnswer* refusal) const {
    std::lock_guard lock(mutex_);
    return authorized(request, refusal);
}

std::string AttendeeAPI::displayName(const std::string& email) const {
    std::lock_guard lock(mutex_);
    auto account = accounts_.find(email);
    // An unknown account is shown by its e-mail too. With one name missing, the sum of both gives
    // the other one without a stray space.
    if (account == accounts_.end() || (account->second.firstName.empty() && account->second.lastName.empty()))
        return email;
    const Account& a = account->second;
    return a.firstName.empty() || a.lastName.empty() ? a.firstName + a.lastName
                                                     : a.firstName + " " + a.lastName;
}

// Needs the mutex held. The checks go from missing to unknown, expired and unconfirmed, and the
// first that fails decides the refusal.
std::optional<std::string> AttendeeAPI::authorized(const RecordedRequest& request,
                                                   AttendeeAnswer* refusal) const {
    auto refuse = [&](int status, const char* identifier, const char* message) -> std::optional<std::string> {
        if (refusal)
            *refusal = attendeeError(status, identifier, message);
        return std::nullopt;
    };
    auto query = request.queryValues();
    auto token = query.find("access_token");
    if (token == query.end() || token->second.empty())
        return refuse(401, "missing_token", "Missing access token");
    auto found = accessTokens_.find(token->second);
    if (found == accessTokens_.end())
        return refuse(401, "invalid_token", "Unknown access token");
    if (found->second.expires <= now_)
        return refuse(401, "expired_token", "Expired access token");
    auto account = accounts_.find(found->second.email);
    if (account == accounts_.end() || !account->second.confirmed)
        return refuse(403, "email_not_confirmed", "E-mail not confirmed");
    return found->second.email;
}

AttendeeAnswer AttendeeAPI::profile(const RecordedRequest& request) {
    AttendeeAnswer refusal;
    auto email = authorized(request, &refusal);
    if (!email)
        return refusal;
    // at() finds the account, since authorized() has just looked it up under the same lock.
    const Account& account = accounts_.at(*email);
    return {200, "{\"email\":" + jsonQuote(*email) + ",\"firstname\":" + jsonQuote(account.firstName) +
                     ",\"text\":\"Fish &amp; Chips\"}"};
}

} // namespace eventserver
