// The stand-in's outside social networks, beside the organiser's routes: an OAuth 1.0a provider for the
// Twitter paths (under "/twitter/") and the LinkedIn ones ("/linkedin/" for the API, "/linkedin-web/" for
// its pages), and a Graph service with its log-in dialog for Facebook ("/graph/", "/facebook-web/").
// Every OAuth request is checked by a signature verifier of its own (RFC 5849) and answered 401 when the
// signature, the consumer, the token or the nonce is wrong. The authorisation pages hold an "Allow" and a
// "Deny" link to the callback.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace eventserver {

struct RecordedRequest;

class SocialNetworksAPI {
public:
    SocialNetworksAPI();

    // Whether the path (decoded, with its leading "/") is one of the services'.
    static bool serves(const std::string& path);
    // `baseURL` is the server's own "http(s)://127.0.0.1:<port>", as its clients address it.
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& path,
                          const std::string& baseURL);

    // The consumers the provider knows, by key.
    void addConsumer(const std::string& key, const std::string& secret);
    // Facebook's application id.
    void setFacebookAppId(const std::string& appId);

    // What the resources answer (JSON texts; anything, to test answers that are not JSON).
    std::string twitterProfile, twitterFriends, twitterScreenName = "ada_k";
    std::string linkedInProfile, linkedInConnections;
    std::string facebookProfile, facebookFriends;

    // What was posted: tweets (the decoded status), LinkedIn share documents (bytes as received), Graph
    // posts (the path and its fields; a picture part as "picture" = its content type and size).
    std::vector<std::string> tweets() const;
    std::vector<std::string> shares() const;
    struct GraphPost {
        std::string path;
        std::map<std::string, std::string> fields;
    };
    std::vector<GraphPost> graphPosts() const;
    // Why requests were refused (one line each); empty when every signed request was accepted.
    std::vector<std::string> refusals() const;
    // How many signed requests were accepted.
    int acceptedSignatures() const;

    // The access tokens handed out, so that a test can forge or replay.
    std::vector<std::string> accessTokens() const;

private:
    struct RequestToken {
        std::string consumer, secret, callback, verifier;
        bool authorised = false;
    };
    struct AccessToken {
        std::string consumer, secret;
    };
    enum class TokenNeed { None, Request, Access };
    // Checks the request's signature; on success fills `token` with the token it names (when any).
    bool verify(const RecordedRequest& request, const std::string& baseURL, TokenNeed need,
                std::string* token, AttendeeAnswer* refusal);
    AttendeeAnswer oauth(const RecordedRequest& request, const std::string& service, const std::string& route,
                         const std::string& baseURL);
    AttendeeAnswer graph(const RecordedRequest& request, const std::string& route);
    AttendeeAnswer facebookDialog(const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> consumers_;
    std::map<std::string, RequestToken> requestTokens_;
    std::map<std::string, AccessToken> accessTokens_;
    std::set<std::string> nonces_;
    std::set<std::string> graphTokens_;
    std::string facebookAppId_;
    std::vector<std::string> tweets_, shares_, refusals_;
    std::vector<GraphPost> graphPosts_;
    int accepted_ = 0;
    int counter_ = 0;
};

// The verifier's own pieces, from RFC 5849, for tests that hold them to the published examples.
namespace oauthprovider {
// RFC 3986 percent-encoding of every byte but the unreserved characters.
std::string encode(const std::string& text);
// The "OAuth" header's parameters, decoded; nothing for another scheme.
std::map<std::string, std::string> authorizationParameters(const std::string& header);
// The signature base string of a request: the method, the base URI (scheme, host and path as addressed),
// the raw query, the raw form body (empty when the body is not a form) and the protocol parameters.
std::string baseString(const std::string& method, const std::string& baseURI, const std::string& query,
                       const std::string& formBody,
                       const std::map<std::string, std::string>& oauthParameters);
// Base64 of HMAC-SHA1 keyed with "<consumer secret>&<token secret>", both encoded.
std::string hmacSHA1Signature(const std::string& baseString, const std::string& consumerSecret,
                              const std::string& tokenSecret);
} // namespace oauthprovider

} // namespace eventserver
