// The OAuth 1.0a (RFC 5849) client core under the social network clients: the consumer credentials and the
// current token, the "Authorization" header every request it sends is signed with, the service's token
// answers, and whether it holds a request token or an access token.
#pragma once

#include "Platform/Net/NetworkEngine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum QoOAuthTokenType : std::int32_t {
    QoOAuthTokenTypeRequest = 0, // no token, or a request token
    QoOAuthTokenTypeAccess = 1,
};

enum QoOAuthSignatureMethod : std::int32_t {
    QoOAuthSignatureMethodPlaintext = 0,
    QoOAuthSignatureMethodHMACSHA1 = 1,
};

class QoOAuthEngine : public net::NetworkEngine {
public:
    QoOAuthEngine(std::string hostName, net::Headers customHeaderFields,
                  QoOAuthSignatureMethod signatureMethod, std::string consumerKey, std::string consumerSecret,
                  std::optional<std::string> callbackURL = std::nullopt);

    QoOAuthTokenType tokenType() const { return tokenType_; }
    QoOAuthSignatureMethod signatureMethod() const { return signatureMethod_; }
    std::string consumerKey() const { return oAuthValue("oauth_consumer_key"); }
    const std::string& consumerSecret() const { return consumerSecret_; }
    const std::optional<std::string>& callbackURL() const { return callbackURL_; }
    // Empty, never absent, without a token.
    std::string token() const { return oAuthValue("oauth_token"); }
    const std::optional<std::string>& tokenSecret() const { return tokenSecret_; }
    const std::optional<std::string>& verifier() const { return verifier_; }

    // An access token with its secret.
    bool isAuthenticated() const;
    // Back to no token: the callback is sent again, token, secret, verifier and custom values go.
    void resetOAuthToken();
    // Reads "name=value&..." of a token answer or of the authorisation callback's query.
    void fillTokenWithResponseBody(std::string_view body, QoOAuthTokenType type);
    // Installs an access token kept from an earlier session; without a secret it does not authenticate.
    void setAccessToken(const std::string& token, const std::optional<std::string>& secret);

    // The protocol parameters, by name; an entry is never removed and an empty one is not sent.
    const std::map<std::string, std::string>& oAuthValues() const { return oAuthValues_; }
    void setOAuthValue(const std::optional<std::string>& value, const std::string& key);
    // The pairs of token answers that are none of the token's own ("screen_name", ...).
    void addCustomValue(const std::optional<std::string>& value, const std::string& key);
    std::optional<std::string> customValueForKey(const std::string& key) const;

    std::string signatureBaseStringForRequest(const net::NetworkOperation& operation,
                                              bool signOnlyWithOAuthParams) const;
    // "<consumer secret>&<token secret>", both encoded; also the HMAC key.
    std::string generatePlaintextSignatureFor(const std::string& baseString) const;
    // Base64 of the HMAC-SHA1 of the base string: 28 characters.
    std::string generateHMAC_SHA1SignatureFor(const std::string& baseString) const;
    // Stamps time and nonce, signs, and sets the "Authorization" header.
    void signRequest(net::NetworkOperation& operation, bool signOnlyWithOAuthParams);
    void enqueueSignedOperation(const std::shared_ptr<net::NetworkOperation>& operation,
                                bool signOnlyWithOAuthParams = false);

    // Where timestamps and nonces come from: the organiser server's clock and random identifiers, unless a
    // test fixes them.
    void setTimestampSource(std::function<std::int64_t()> source) { timestamp_ = std::move(source); }
    void setNonceSource(std::function<std::string()> source) { nonce_ = std::move(source); }

private:
    std::string oAuthValue(const std::string& key) const;

    QoOAuthTokenType tokenType_ = QoOAuthTokenTypeRequest;
    QoOAuthSignatureMethod signatureMethod_;
    std::string consumerSecret_;
    std::optional<std::string> callbackURL_;
    std::optional<std::string> tokenSecret_;
    std::optional<std::string> verifier_;
    std::map<std::string, std::string> oAuthValues_;
    std::optional<std::map<std::string, std::string>> customValues_;
    std::function<std::int64_t()> timestamp_;
    std::function<std::string()> nonce_;
};

namespace oauth {

// Every byte of the UTF-8 text as "%XX" except ASCII letters, digits and "-._~".
std::string encode(std::string_view text);
// "+" as a space, then the "%XX" escapes (an incomplete escape stays as it is).
std::string decode(std::string_view text);
// The "name=value" pairs of a query or token answer, split but not decoded; a pair without "=" has an
// empty value.
std::vector<std::pair<std::string, std::string>> splitPairs(std::string_view text);

} // namespace oauth
