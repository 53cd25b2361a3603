/*
 * Keeps the OAuth protocol parameters in one map and turns them into a signed "Authorization"
 * header. Token answers, stored tokens and resets change the map; signRequest then stamps the time
 * and nonce, builds the base string from the request and the map, puts the signature into the same
 * map and writes out the non-empty entries. Since the signature covers the URL and, unless told
 * otherwise, the query and form fields, a request must be complete before it is signed.
 */
#include "Modules/Accounts/QoOAuthEngine.h"

#include "Base/Network/HVServerClock.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace oauth {

std::string encode(std::string_view text) {
    return net::formEscape(text);
}

std::string decode(std::string_view text) {
    // "+" first: an escaped "%2B" must survive as a plus sign.
    std::string plain(text);
    std::replace(plain.begin(), plain.end(), '+', ' ');
    // Gives -1 for a character that is no hex digit, which keeps a malformed escape as plain text.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    out.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Two characters must follow the "%": "%41" becomes 4 * 16 + 1 = 65, "A", while a trailing
        // "%4" stays. The output is not scanned again, so "%2541" gives "%41".
        if (plain[i] == '%' && i + 2 < plain.size() && hex(plain[i + 1]) >= 0 && hex(plain[i + 2]) >= 0) {
            out += static_cast<char>(hex(plain[i + 1]) * 16 + hex(plain[i + 2]));
            i += 2;
        } else {
            out += plain[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> splitPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // After a trailing "&" start equals the size, which find and substr accept; the empty piece is
    // skipped and the next start ends the loop. "a=1&&b" gives ("a", "1") and ("b", "").
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first "=" separates, so "k=a=b" has the value "a=b".
            std::size_t equal = piece.find('=');
            if (equal == std::string_view::npos)
                pairs.emplace_back(std::string(piece), std::string());
            else
                pairs.emplace_back(std::string(piece.substr(0, equal)), std::string(piece.substr(equal + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

} // namespace oauth

namespace {

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

QoOAuthEngine::QoOAuthEngine(std::string hostName, net::Headers customHeaderFields,
                             QoOAuthSignatureMethod signatureMethod, std::string consumerKey,
                             std::string consumerSecret, std::optional<std::string> callbackURL)
    : net::NetworkEngine(std::move(hostName), std::move(customHeaderFields), nullptr),
      signatureMethod_(signatureMethod), consumerSecret_(std::move(consumerSecret)),
      callbackURL_(std::move(callbackURL)) {
    oAuthValues_ = {
        {"oauth_version", "1.0"},
        {"oauth_signature_method",
         signatureMethod == QoOAuthSignatureMethodHMACSHA1 ? "HMAC-SHA1" : "PLAINTEXT"},
        {"oauth_consumer_key", std::move(consumerKey)},
        {"oauth_token", ""},
        {"oauth_verifier", ""},
        {"oauth_callback", ""},
        {"oauth_signature", ""},
        {"oauth_timestamp", ""},
        {"oauth_nonce", ""},
    };
    // Puts callbackURL_ into the entry left empty above.
    resetOAuthToken();
}

std::string QoOAuthEngine::oAuthValue(const std::string& key) const {
    auto found = oAuthValues_.find(key);
    return found == oAuthValues_.end() ? std::string() : found->second;
}

// The type must be tested too, since a request token also comes with a secret. A secret that is
// present but empty is enough.
bool QoOAuthEngine::isAuthenticated() const {
    return tokenType_ == QoOAuthTokenTypeAccess && !token().empty() && tokenSecret_.has_value();
}

void QoOAuthEngine::resetOAuthToken() {
    tokenType_ = QoOAuthTokenTypeRequest;
    tokenSecret_.reset();
    verifier_.reset();
    customValues_.reset();
    setOAuthValue(callbackURL_, "oauth_callback");
    setOAuthValue({}, "oauth_verifier");
    setOAuthValue({}, "oauth_token");
}

// Overwrites only what the body names: an answer without a secret leaves the earlier one in place.
// Values are decoded, names are compared as they arrive, and unknown pairs such as
// "screen_name=ann" become custom values.
void QoOAuthEngine::fillTokenWithResponseBody(std::string_view body, QoOAuthTokenType type) {
    for (const auto& [name, raw] : oauth::splitPairs(body)) {
        std::string value = oauth::decode(raw);
        if (name == "oauth_token")
            setOAuthValue(value, "oauth_token");
        else if (name == "oauth_token_secret")
            tokenSecret_ = value;
        else if (name == "oauth_verifier")
            verifier_ = value;
        else
            addCustomValue(value, name);
    }
    tokenType_ = type;
    // Requests made with an access token carry neither callback nor verifier. In the request stage
    // both are set, so a verifier read from the authorisation callback goes out with the next
    // signed request, the one that exchanges the token.
    if (type == QoOAuthTokenTypeAccess) {
        setOAuthValue({}, "oauth_callback");
        setOAuthValue({}, "oauth_verifier");
    } else {
        setOAuthValue(callbackURL_, "oauth_callback");
        setOAuthValue(verifier_, "oauth_verifier");
    }
}

void QoOAuthEngine::setAccessToken(const std::string& token, const std::optional<std::string>& secret) {
    // Must come first: it clears the old verifier and custom values, but also restores the
    // callback and the request type, which the lines below then undo.
    resetOAuthToken();
    setOAuthValue(token, "oauth_token");
    tokenSecret_ = secret;
    tokenType_ = QoOAuthTokenTypeAccess;
    setOAuthValue({}, "oauth_callback");
    setOAuthValue({}, "oauth_verifier");
}

void QoOAuthEngine::setOAuthValue(const std::optional<std::string>& value, const std::string& key) {
    // An absent value is stored as an empty one, which both the base string and the header skip.
    oAuthValues_[key] = value.value_or("");
}

void QoOAuthEngine::addCustomValue(const std::optional<std::string>& value, const std::string& key) {
    if (!customValues_)
        customValues_.emplace();
    (*customValues_)[key] = value.value_or("");
}

std::optional<std::string> QoOAuthEngine::customValueForKey(const std::string& key) const {
    if (!customValues_)
        return std::nullopt;
    auto found = customValues_->find(key);
    return found == customValues_->end() ? std::nullopt : std::optional(found->second);
}

// Joins method, address without query, and sorted parameters, as the service does when it checks
// the signature. A GET with the query "b=2&a=1" yields "GET&", the encoded address, then
// "&a%3D1%26b%3D2%26oauth_consumer_key%3D" and so on. With signOnlyWithOAuthParams the query and
// form fields are left out.
std::string QoOAuthEngine::signatureBaseStringForRequest(const net::NetworkOperation& operation,
                                                         bool signOnlyWithOAuthParams) const {
    const std::string url = operation.url();
    const std::size_t end = url.find_first_of("?#");
    const std::string baseURI = url.substr(0, end);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!signOnlyWithOAuthParams) {
        if (end != std::string::npos && url[end] == '?') {
            std::size_t fragment = url.find('#', end);
            std::string query =
                url.substr(end + 1, fragment == std::string::npos ? std::string::npos : fragment - end - 1);
            // Decoding before encoding gives one spelling: "x+y" and "x%20y" both become "x%20y".
            for (const auto& [name, value] : oauth::splitPairs(query))
                pairs.emplace_back(oauth::encode(oauth::decode(name)), oauth::encode(oauth::decode(value)));
        }
        // The form fields are the body only when no body of the caller's own replaces them.
        if (upper(operation.method()) == "POST" && !operation.hasCustomBody() && !operation.hasParts())
            for (const auto& [name, value] : operation.parameters())
                pairs.emplace_back(oauth::encode(name), oauth::encode(value));
    }
    for (const auto& [key, value] : oAuthValues_)
        if (key.rfind("oauth_", 0) == 0 && key != "oauth_signature" && !value.empty())
            pairs.emplace_back(oauth::encode(key), oauth::encode(value));
    // Sorts the encoded forms, by name and then by value for repeated names; sorting before
    // encoding could give another order.
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& [name, value] : pairs) {
        if (!joined.empty())
            joined += '&';
        joined += name + "=" + value;
    }
    // The parameters are encoded a second time as a whole, so a space in a value, already "%20",
    // appears as "%2520".
    return upper(operation.method()) + "&" + oauth::encode(baseURI) + "&" + oauth::encode(joined);
}

std::string QoOAuthEngine::generatePlaintextSignatureFor(const std::string&) const {
    // The "&" stays even without a token secret, as when the first request token is asked for.
    return oauth::encode(consumerSecret_) + "&" + oauth::encode(tokenSecret_.value_or(""));
}

std::string QoOAuthEngine::generateHMAC_SHA1SignatureFor(const std::string& baseString) const {
    return crypto::base64Encode(crypto::hmacSHA1(generatePlaintextSignatureFor(baseString), baseString));
}

void QoOAuthEngine::signRequest(net::NetworkOperation& operation, bool signOnlyWithOAuthParams) {
    // Time and nonce are part of the base string, so both must be set before it is built, and the
    // signature after it.
    setOAuthValue(std::to_string(timestamp_ ? timestamp_() : HVServerClock::now()), "oauth_timestamp");
    setOAuthValue(nonce_ ? nonce_() : fnd::makeUuidString(), "oauth_nonce");
    const std::string base = signatureBaseStringForRequest(operation, signOnlyWithOAuthParams);
    setOAuthValue(signatureMethod_ == QoOAuthSignatureMethodHMACSHA1 ? generateHMAC_SHA1SignatureFor(base)
                                                                     : generatePlaintextSignatureFor(base),
                  "oauth_signature");
    std::string header;
    for (const auto& [key, value] : oAuthValues_) {
        if (value.empty())
            continue;
        header += header.empty() ? "OAuth " : ", ";
        // The signature is encoded here once more, so the "&" of a plaintext signature is sent as
        // "%26".
        header += oauth::encode(key) + "=\"" + oauth::encode(value) + "\"";
    }
    operation.setHeader("Authorization", header);
}

void QoOAuthEngine::enqueueSignedOperation(const std::shared_ptr<net::NetworkOperation>& operation,
                                           bool signOnlyWithOAuthParams) {
    if (!operation)
        return;
    // Signed right before queueing, so that the timestamp is fresh; parameters added later would
    // not be covered.
    signRequest(*operation, signOnlyWithOAuthParams);
    enqueueOperation(operation);
}
