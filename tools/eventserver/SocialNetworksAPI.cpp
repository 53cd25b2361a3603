/*
 * Plays the provider side of OAuth 1.0a and of a token-based Graph log-in, with canned profile
 * answers, so that a client's whole sign-in can run against a local server. A request enters
 * through handle, which takes the lock, picks a service by path prefix and passes on the rest of
 * the path. For OAuth the order is fixed: a signed call makes a request token, the authorisation
 * page reveals its verifier, a second signed call swaps both for an access token, and resource
 * calls are signed with that. The Facebook dialog hands out a bearer token that graph then looks
 * up. Posts and refusals are kept for tests to read back.
 */
#include "tools/eventserver/SocialNetworksAPI.h"

#include "tools/eventserver/EventServer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace eventserver {

namespace oauthprovider {

// Encodes byte by byte, so a UTF-8 letter of two bytes becomes two escapes. Signatures are
// compared as text, so both sides must agree on the upper-case digits and on which characters stay
// bare.
std::string encode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Reading as unsigned char keeps bytes above 127 positive; a negative value would be an
    // invalid argument to isalnum and a wrong index into the digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // The high half of the byte comes first: '+' is 0x2B, which gives "%2B".
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {

// Strips spaces and tabs only. When a first kept character exists, a last one does too, so testing
// begin alone is enough; a blank text gives an empty one.
std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Decoded pairs of an application/x-www-form-urlencoded text, repeated names kept.
void addFormPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        // Empty pieces, as in "a=1&&b=2", add no pair, while a name without "=" counts as a pair
        // with an empty value.
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            // The split is made before decoding, so an encoded "=" or "&" inside a name or value
            // can't be taken for a separator.
            pairs.emplace_back(percentDecode(piece.substr(0, equals), true),
                               equals == std::string::npos ? ""
                                                           : percentDecode(piece.substr(equals + 1), true));
        }
        start = end + 1;
    }
}

} // namespace

// Cuts the header at commas, then each piece at its first "=", and decodes last, so that an
// encoded comma or quote stays part of its value. For example oauth_token="rt%2B1%3D" is stored as
// oauth_token with the value rt+1=. A repeated name keeps its last value.
std::map<std::string, std::string> authorizationParameters(const std::string& header) {
    std::map<std::string, std::string> parameters;
    std::string text = trim(header);
    // The scheme is compared without regard to case, and the size test keeps std::equal from
    // reading past a shorter text. A header holding the scheme alone is trimmed to five characters
    // and so gives no parameters.
    if (text.size() < 6 || !std::equal(text.begin(), text.begin() + 6, "OAuth ", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        return parameters;
    text = text.substr(6);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = trim(text.substr(start, end - start));
        size_t equals = piece.find('=');
        if (equals != std::string::npos) {
            std::string value = trim(piece.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            parameters[percentDecode(trim(piece.substr(0, equals)), false)] = percentDecode(value, false);
        }
        start = end + 1;
    }
    return parameters;
}

// Gathers the parameters of the query, the form body and the header into one list, so the
// signature covers them wherever they travelled. Values are decoded and then encoded again, which
// makes two spellings of the same value sign alike.
std::string baseString(const std::string& method, const std::string& baseURI, const std::string& query,
                       const std::string& formBody,
                       const std::map<std::string, std::string>& oauthParameters) {
    std::vector<std::pair<std::string, std::string>> decoded;
    addFormPairs(query, decoded);
    addFormPairs(formBody, decoded);
    // The signature can't be part of the text it signs, and OAuth leaves the realm out as well.
    for (const auto& [name, value] : oauthParameters)
        if (name != "oauth_signature" && name != "realm")
            decoded.emplace_back(name, value);
    // Sorting comes after encoding because the order is defined on the encoded bytes. Pairs
    // compare by name and then by value, so repeated names also get a fixed order.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, value] : decoded)
        encoded.emplace_back(encode(name), encode(value));
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded)
        normalized += (normalized.empty() ? "" : "&") + name + "=" + value;
    std::string upperMethod = method;
    for (char& c : upperMethod)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The parameter text is encoded a second time as a whole: "a=1&b=2" becomes "a%3D1%26b%3D2",
    // and a space, already "%20", becomes "%2520". That leaves the two joining "&" as the only
    // bare ones.
    return upperMethod + "&" + encode(baseURI) + "&" + encode(normalized);
}

std::string hmacSHA1Signature(const std::string& baseString, const std::string& consumerSecret,
                              const std::string& tokenSecret) {
    // The "&" stays even when there is no token secret yet, so a request for a request token is
    // keyed with the consumer secret followed by "&".
    const std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(baseString.data()), baseString.size(), digest, &length);
    // A SHA-1 digest of 20 bytes gives 28 Base64 characters, and EVP_EncodeBlock adds a
    // terminating zero, so the buffer has room to spare. The returned length leaves that zero out.
    unsigned char text[64] = {};
    int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(written));
}

} // namespace oauthprovider

namespace {

AttendeeAnswer answer(int status, std::string body) {
    return {status, std::move(body)};
}

std::string html(const std::string& text) {
    return markupEscape(text);
}

// The links hold "&" between their parameters and land inside an href attribute, so they are
// escaped just like the title.
std::string authorisationPage(const std::string& title, const std::string& allow, const std::string& deny) {
    return "<html><head><title>" + html(title) + "</title></head><body><h1>" + html(title) +
           "</h1><p>Let the application use your account?</p><p><a href=\"" + html(allow) +
           "\">Allow</a></p><p><a href=\"" + html(deny) + "\">Deny</a></p></body></html>";
}

// The message goes through jsonQuote because it may contain the route the client sent, as it does
// for an unknown path.
std::string graphError(const std::string& message) {
    return R"({"error":{"message":)" + jsonQuote(message) + R"(,"type":"OAuthException","code":190}})";
}

// The fields of a multipart body; a file part gives its content type and size.
std::map<std::string, std::string> multipartFields(const RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    std::string type = request.header("Content-Type");
    size_t at = type.find("boundary=");
    if (at == std::string::npos)
        return fields;
    std::string boundary = type.substr(at + 9);
    // Drops parameters that follow the boundary, then the optional quotes, so that boundary="abc";
    // charset=x gives abc. The body's delimiter lines carry two more dashes in front.
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    boundary = "--" + boundary;
    const std::string& body = request.body;
    size_t position = body.find(boundary);
    // At the top of each round position stands on the dashes of a delimiter. Two dashes right
    // after it mark the closing delimiter and end the loop.
    while (position != std::string::npos) {
        size_t start = position + boundary.size();
        if (body.compare(start, 2, "--") == 0)
            break;
        size_t headersEnd = body.find("\r\n\r\n", start);
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's content. A part with no blank line or no following
        // delimiter ends the reading, and the fields found so far are returned.
        size_t next = body.find("\r\n" + boundary, start);
        if (headersEnd == std::string::npos || next == std::string::npos)
            break;
        std::string headers = body.substr(start, headersEnd - start);
        std::string content = body.substr(headersEnd + 4, next - headersEnd - 4);
        size_t nameAt = headers.find("name=\"");
        if (nameAt != std::string::npos) {
            std::string name = headers.substr(nameAt + 6, headers.find('"', nameAt + 6) - nameAt - 6);
            size_t typeAt = headers.find("Content-Type: ");
            // A file part is recorded as its type and byte count, for example "image/png 2048",
            // instead of its bytes. When Content-Type is the last header no line break follows it;
            // the computed length is then huge and substr stops at the end of the headers.
            if (headers.find("filename=") != std::string::npos && typeAt != std::string::npos)
                fields[name] = headers.substr(typeAt + 14, headers.find("\r\n", typeAt) - typeAt - 14) + " " +
                               std::to_string(content.size());
            else
                fields[name] = content;
        }
        // Skips the two bytes of the line break so that position is again on the delimiter's
        // dashes.
        position = next + 2;
    }
    return fields;
}

} // namespace

// Fills the public answer texts with defaults that a test may replace before sending requests.
// Some list entries lack an id or a name, so a client also meets incomplete ones.
SocialNetworksAPI::SocialNetworksAPI() {
    twitterProfile = R"({"id":4242,"id_str":"4242","name":"Ada King","screen_name":"ada_k",)"
                     R"("url":"https://ada.example","location":"London",)"
                     R"("profile_image_url":"https://pictures.example/ada.png"})";
    twitterFriends = R"({"ids":[111,222,333],"next_cursor":0})";
    linkedInProfile =
        R"({"id":"LI-7","firstName":"Ada","lastName":"King","emailAddress":"ada@example.org",)"
        R"("mainAddress":"1 Loop Road, London","pictureUrl":"https://pictures.example/ada-li.png",)"
        R"("phoneNumbers":{"_total":2,"values":[{"phoneNumber":"+44 20 1111"},{"phoneNumber":"+44 20 2222"}]},)"
        R"("positions":{"_total":2,"values":[{"title":"Analyst","company":{"name":"Old Mills"},"isCurrent":false},)"
        R"({"title":"Countess","company":{"name":"Engines Ltd"},"isCurrent":true}]}})";
    linkedInConnections = R"({"_total":2,"values":[{"id":"c-1","firstName":"Charles"},{"id":"c-2"}]})";
    facebookProfile =
        R"({"id":"100042","first_name":"Ada","last_name":"King","email":"ada@example.org",)"
        R"("gender":"female","picture":{"data":{"url":"https://pictures.example/ada-fb.png"}}})";
    facebookFriends = R"({"data":[{"id":"f-1","name":"Charles"},{"name":"No id"},{"id":"f-2"}]})";
}

// The prefixes must match the branches of handle, which treats whatever it doesn't recognise as a
// Graph path. The closing slash keeps "/linkedin/" from also matching "/linkedin-web/".
bool SocialNetworksAPI::serves(const std::string& path) {
    for (const char* prefix : {"/twitter/", "/linkedin/", "/linkedin-web/", "/graph/", "/facebook-web/"})
        if (path.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Adding a key again replaces its secret, and later requests are checked against the new one.
void SocialNetworksAPI::addConsumer(const std::string& key, const std::string& secret) {
    std::lock_guard lock(mutex_);
    consumers_[key] = secret;
}

// Until a non-empty id is set here, the Facebook dialog answers 400 to every request.
void SocialNetworksAPI::setFacebookAppId(const std::string& appId) {
    std::lock_guard lock(mutex_);
    facebookAppId_ = appId;
}

// Returns a copy made under the lock, as the other readers do, so the caller can go through it
// while further requests are being handled.
std::vector<std::string> SocialNetworksAPI::tweets() const {
    std::lock_guard lock(mutex_);
    return tweets_;
}

std::vector<std::string> SocialNetworksAPI::shares() const {
    std::lock_guard lock(mutex_);
    return shares_;
}

std::vector<SocialNetworksAPI::GraphPost> SocialNetworksAPI::graphPosts() const {
    std::lock_guard lock(mutex_);
    return graphPosts_;
}

// Holds refused Graph tokens as well as failed OAuth checks.
std::vector<std::string> SocialNetworksAPI::refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

// Counts the requests that passed verify, including those answered with an error afterwards, such
// as a signed call to an unknown route. Graph requests are not counted.
int SocialNetworksAPI::acceptedSignatures() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// The tokens come in the map's text order, not the order of issue: "at-10" stands before "at-2".
// Facebook tokens are kept apart and are not listed.
std::vector<std::string> SocialNetworksAPI::accessTokens() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> tokens;
    for (const auto& [token, _] : accessTokens_)
        tokens.push_back(token);
    return tokens;
}

// Expects a path that serves accepts: the last branch cuts seven characters, the length of
// "/graph/", without testing for them. Each other cut is likewise the length of its prefix, so
// "/twitter/1.1/users/show.json" is passed on as "1.1/users/show.json".
AttendeeAnswer SocialNetworksAPI::handle(const RecordedRequest& request, const std::string& path,
                                         const std::string& baseURL) {
    // Held for the whole request. The private methods rely on it and take no lock themselves;
    // calling a public reader such as tweets from them would lock the same mutex twice.
    std::lock_guard lock(mutex_);
    if (path.rfind("/twitter/", 0) == 0)
        return oauth(request, "twitter", path.substr(9), baseURL);
    if (path.rfind("/linkedin/", 0) == 0)
        return oauth(request, "linkedin", path.substr(10), baseURL);
    if (path.rfind("/linkedin-web/", 0) == 0)
        return oauth(request, "linkedin-web", path.substr(14), baseURL);
    if (path.rfind("/facebook-web/", 0) == 0)
        return facebookDialog(request);
    return graph(request, path.substr(7));
}

// Runs the checks from cheap to costly and stops at the first failure. The need says which token
// table applies, and so which secret joins the consumer's in the key. On success the refusal is
// left untouched.
bool SocialNetworksAPI::verify(const RecordedRequest& request, const std::string& baseURL, TokenNeed need,
                               std::string* token, AttendeeAnswer* refusal) {
    // Records the reason, fills in the 401 answer and returns false, so each check can end with a
    // single return.
    auto refuse = [&](const std::string& why) {
        refusals_.push_back(request.method + " " + request.path + ": " + why);
        *refusal = answer(401, "oauth_problem=" + why);
        return false;
    };
    auto parameters = oauthprovider::authorizationParameters(request.header("Authorization"));
    if (parameters.empty())
        return refuse("parameter_absent");
    // An absent parameter reads as empty text, which lets the checks below treat missing and empty
    // alike.
    auto value = [&](const char* name) {
        auto found = parameters.find(name);
        return found == parameters.end() ? std::string() : found->second;
    };
    auto consumer = consumers_.find(value("oauth_consumer_key"));
    if (consumer == consumers_.end())
        return refuse("consumer_key_unknown");
    const std::string method = value("oauth_signature_method");
    if (method != "HMAC-SHA1" && method != "PLAINTEXT")
        return refuse("signature_method_rejected");
    // The version may be left out, but when present it must be 1.0.
    if (parameters.count("oauth_version") && value("oauth_version") != "1.0")
        return refuse("version_rejected");
    const std::string timestamp = value("oauth_timestamp"), nonce = value("oauth_nonce");
    if (timestamp.empty() || !std::all_of(timestamp.begin(), timestamp.end(), ::isdigit) || nonce.empty())
        return refuse("timestamp_refused");
    // The insertion is both the test and the record: a pair of timestamp and nonce seen before is
    // not inserted again. The pair counts as used from here on, even if a later check refuses the
    // request, so a retry needs a new nonce.
    if (!nonces_.insert(timestamp + ":" + nonce).second)
        return refuse("nonce_used");
    std::string tokenSecret;
    const std::string named = value("oauth_token");
    // A request for a request token may carry an empty oauth_token, but not a filled one.
    if (need == TokenNeed::None && !named.empty())
        return refuse("token_rejected");
    if (need == TokenNeed::Request) {
        auto found = requestTokens_.find(named);
        // The token must have been issued to the consumer that now signs, so one consumer can't
        // use another's.
        if (found == requestTokens_.end() || found->second.consumer != consumer->first)
            return refuse("token_rejected");
        // The verifier appears only in the page's Allow link, so a match shows that the client got
        // it from the callback.
        if (value("oauth_verifier") != found->second.verifier)
            return refuse("verifier_invalid");
        tokenSecret = found->second.secret;
    }
    if (need == TokenNeed::Access) {
        auto found = accessTokens_.find(named);
        if (found == accessTokens_.end() || found->second.consumer != consumer->first)
            return refuse("token_rejected");
        tokenSecret = found->second.secret;
    }
    // Only a form body takes part in the signature. An XML share is signed by its address and
    // protocol parameters alone. The comparison is by prefix, so a charset after the type is
    // accepted.
    const bool form = request.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    const std::string base = oauthprovider::baseString(request.method, baseURL + request.path, request.query,
                                                       form ? request.body : "", parameters);
    // With PLAINTEXT the signature is the key itself: the secrets "cs" and "ts" give "cs&ts". With
    // HMAC-SHA1 the same key signs the base string.
    const std::string expected =
        method == "PLAINTEXT"
            ? oauthprovider::encode(consumer->second) + "&" + oauthprovider::encode(tokenSecret)
            : oauthprovider::hmacSHA1Signature(base, consumer->second, tokenSecret);
    if (value("oauth_signature") != expected)
        return refuse("signature_invalid");
    ++accepted_;
    if (token)
        *token = named;
    return true;
}

// Handles the steps in the order of the sign-in: the page first, which is unsigned because a
// browser opens it, then the two token calls, then the resources.
AttendeeAnswer SocialNetworksAPI::oauth(const RecordedRequest& request, const std::string& service,
                                        const std::string& route, const std::string& baseURL) {
    const bool twitter = service == "twitter";
    const bool isRequestToken = route == (twitter ? "oauth/request_token" : "uas/oauth/requestToken");
    const bool isAccessToken = route == (twitter ? "oauth/access_token" : "uas/oauth/accessToken");
    // LinkedIn's page exists only under the web prefix. On the API prefix the same route is
    // treated as a resource call, which needs a signature and then ends in 404.
    const bool isAuthorize =
        route == (twitter ? "oauth/authorize" : "uas/oauth/authorize") && service != "linkedin";
    AttendeeAnswer refusal;
    if (isAuthorize || service == "linkedin-web") {
        if (!isAuthorize)
            return answer(404, "<html><body>Not found</body></html>");
        auto found = requestTokens_.find(request.queryValues()["oauth_token"]);
        if (found == requestTokens_.end())
            return answer(404, "<html><body>Unknown request token</body></html>");
        const std::string& token = found->first;
        // A copy, since a relative callback is rewritten below while the stored token must stay as
        // it was.
        std::string callback = found->second.callback;
        // A callback without a scheme is resolved against the page's own folder, as a browser
        // would do: "done" becomes the base URL followed by "/linkedin-web/uas/oauth/done".
        if (callback.find("://") == std::string::npos)
            callback = baseURL + "/linkedin-web/uas/oauth/" + callback;
        const std::string allow = callback + "?oauth_token=" + oauthprovider::encode(token) +
                                  "&oauth_verifier=" + oauthprovider::encode(found->second.verifier);
        // The two services report a refusal differently: Twitter names the denied token, LinkedIn
        // gives a problem code.
        const std::string deny = twitter ? callback + "?denied=" + oauthprovider::encode(token)
                                         : callback + "?oauth_problem=user_refused";
        return answer(200, authorisationPage(twitter ? "Twitter" : "LinkedIn", allow, deny));
    }
    if (request.method == "POST" && isRequestToken) {
        if (!verify(request, baseURL, TokenNeed::None, nullptr, &refusal))
            return refusal;
        auto parameters = oauthprovider::authorizationParameters(request.header("Authorization"));
        if (parameters["oauth_callback"].empty())
            return answer(401, "oauth_problem=parameter_absent");
        // One counter numbers tokens, posts and shares alike, so a number is not reused, but the
        // numbers of one kind may have gaps.
        const int n = ++counter_;
        // Tokens and secrets with characters that must survive encoding both ways.
        RequestToken made{parameters["oauth_consumer_key"], "rs+/=&%" + std::to_string(n),
                          parameters["oauth_callback"], "ver " + std::to_string(n) + " é", false};
        // The first token is "rt+1=" and is sent as "rt%2B1%3D". The map keeps the decoded form,
        // which is also what the parsed header and query give when looking it up.
        const std::string token = "rt+" + std::to_string(n) + "=";
        requestTokens_[token] = made;
        return answer(200, "oauth_token=" + oauthprovider::encode(token) + "&oauth_token_secret=" +
                               oauthprovider::encode(made.secret) + "&oauth_callback_confirmed=true");
    }
    if (request.method == "POST" && isAccessToken) {
        std::string token;
        if (!verify(request, baseURL, TokenNeed::Request, &token, &refusal))
            return refusal;
        // The consumer is copied out before the erase destroys the entry. Erasing makes the
        // request token good for one exchange: a second try is refused with token_rejected.
        const std::string consumer = requestTokens_[token].consumer;
        requestTokens_.erase(token);
        const int n = ++counter_;
        const std::string access = "at-" + std::to_string(n);
        accessTokens_[access] = {consumer, "as+/=&%" + std::to_string(n)};
        // The access token holds only unreserved characters and can go in as it is; its secret
        // does not and must be encoded.
        std::string body = "oauth_token=" + access +
                           "&oauth_token_secret=" + oauthprovider::encode(accessTokens_[access].secret);
        if (twitter)
            body += "&user_id=4242&screen_name=" + oauthprovider::encode(twitterScreenName);
        else
            body += "&oauth_expires_in=5184000";
        return answer(200, body);
    }
    // Everything that remains needs an access token, so an unknown route without a valid signature
    // is answered 401, not 404.
    if (!verify(request, baseURL, TokenNeed::Access, nullptr, &refusal))
        return refusal;
    if (twitter) {
        if (request.method == "POST" && route == "1.1/statuses/update.json") {
            std::string status = request.formValues()["status"];
            tweets_.push_back(status);
            return answer(200,
                          R"({"id":)" + std::to_string(++counter_) + R"(,"text":)" + jsonQuote(status) + "}");
        }
        if (request.method == "GET" && route == "1.1/users/show.json")
            return answer(200, twitterProfile);
        if (request.method == "GET" && route == "1.1/friends/ids.json")
            return answer(200, twitterFriends);
    } else {
        if (request.method == "POST" && route == "v1/people/~/shares") {
            // Tested by prefix so that a charset may follow. A share of another type is answered
            // 400 and not recorded.
            if (request.header("Content-Type").rfind("text/xml", 0) != 0)
                return answer(400, R"({"message":"a share is an XML document"})");
            shares_.push_back(request.body);
            return answer(201, "<update><update-key>UPDATE-" + std::to_string(++counter_) +
                                   "</update-key></update>");
        }
        // The field list follows in brackets, as in "v1/people/~:(id,first-name)". It is not read:
        // the full stored profile is answered whatever fields are asked for.
        if (request.method == "GET" && route.rfind("v1/people/~:(", 0) == 0)
            return answer(200, linkedInProfile);
        if (request.method == "GET" && route == "v1/people/~/connections")
            return answer(200, linkedInConnections);
    }
    return answer(404, R"({"errors":[{"message":"Sorry, that page does not exist"}]})");
}

// The token becomes valid when the page is built, before either link is followed, and each view of
// the page makes a new one.
AttendeeAnswer SocialNetworksAPI::facebookDialog(const RecordedRequest& request) {
    auto query = request.queryValues();
    // The test for an empty id is needed because a missing client_id also reads as empty and would
    // otherwise match an id that was never set.
    if (request.path != "/facebook-web/dialog/oauth" || query["client_id"] != facebookAppId_ ||
        facebookAppId_.empty() || query["redirect_uri"].empty())
        return answer(400, "<html><body>Invalid application</body></html>");
    const std::string token = "fbt+" + std::to_string(++counter_) + "/=";
    graphTokens_.insert(token);
    // The caller's state goes back in both links, encoded again, so that the client can match the
    // answer to its own request.
    const std::string state = oauthprovider::encode(query["state"]);
    // The token travels in the fragment, after "#", which a browser does not send to the server,
    // while a refusal comes back in the query. A client must therefore look in both places.
    const std::string allow = query["redirect_uri"] + "#access_token=" + oauthprovider::encode(token) +
                              "&expires_in=5183999&state=" + state;
    const std::string deny =
        query["redirect_uri"] + "?error=access_denied&error_code=200&error_reason=user_denied&state=" + state;
    return answer(200, authorisationPage("Facebook", allow, deny));
}

// The bearer token is compared in its decoded form: a client given "fbt%2B5%2F%3D" must send
// "fbt+5/=". This check comes before routing, so an unknown path is reported only to a caller with
// a valid token.
AttendeeAnswer SocialNetworksAPI::graph(const RecordedRequest& request, const std::string& route) {
    std::string authorization = request.header("Authorization");
    if (authorization.rfind("Bearer ", 0) != 0 || !graphTokens_.count(authorization.substr(7))) {
        refusals_.push_back(request.method + " " + request.path + ": access token invalid");
        return answer(400, graphError("Invalid OAuth access token."));
    }
    if (request.method == "GET" && route == "me")
        return answer(200, facebookProfile);
    if (request.method == "GET" && route == "me/friends")
        return answer(200, facebookFriends);
    if (request.method == "POST" && (route == "me/feed" || route == "me/photos")) {
        // A feed post is an ordinary form, while a photo post is multipart, where the picture is
        // reduced to its type and size.
        auto fields = route == "me/feed" ? request.formValues() : multipartFields(request);
        graphPosts_.push_back({route, fields});
        return answer(200, R"({"id":"post-)" + std::to_string(++counter_) + R"("})");
    }
    return answer(404, graphError("Unknown path components: /" + route));
}

} // namespace eventserver
