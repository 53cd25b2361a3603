#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVServerClock.h"
#include "Modules/Accounts/QoOAuthEngine.h"
#include "Platform/Foundation/Clock.h"
#include "tools/eventserver/SocialNetworksAPI.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// The fixed timestamp and nonce are the ones in the base string expected by the RFC test below,
// which therefore sets neither. Without a callback argument the engine has no oauth_callback to
// send.
std::shared_ptr<QoOAuthEngine> engine(const std::string& key = "key", const std::string& secret = "secret",
                                      QoOAuthSignatureMethod method = QoOAuthSignatureMethodHMACSHA1,
                                      std::optional<std::string> callback = std::nullopt) {
    auto made = std::make_shared<QoOAuthEngine>("example.com", net::Headers{}, method, key, secret, callback);
    made->setTimestampSource([] { return 137131201; });
    made->setNonceSource([] { return "7d8f3e4a"; });
    return made;
}

// The header's "name=value" entries, as a set (their order is not promised).
std::set<std::string> headerEntries(const net::NetworkOperation& operation) {
    std::set<std::string> entries;
    auto header = net::findHeader(operation.headers(), "Authorization");
    // A missing header or another scheme gives an empty set, so a comparison with expected entries
    // fails plainly instead of reading through an empty value.
    if (!header || header->rfind("OAuth ", 0) != 0)
        return entries;
    for (const auto& [name, value] : eventserver::oauthprovider::authorizationParameters(*header))
        entries.insert(name + "=" + value);
    return entries;
}

// Without a header the map is empty, and reading a name with [] then gives "", which fails an
// equality check without a crash.
std::map<std::string, std::string> headerValues(const net::NetworkOperation& operation) {
    auto header = net::findHeader(operation.headers(), "Authorization");
    return header ? eventserver::oauthprovider::authorizationParameters(*header)
                  : std::map<std::string, std::string>();
}

} // namespace

// The example of Twitter's documentation on signing: a POST with a query and a form field holding "+", ","
// and "!", with an access token.
TEST(OAuthSigningTest, TheTwitterDocumentationExampleGivesItsBaseStringAndSignature) {
    auto twitter = std::make_shared<QoOAuthEngine>("api.twitter.com", net::Headers{},
                                                   QoOAuthSignatureMethodHMACSHA1, "xvz1evFS4wEEPTGEFPHBog",
                                                   "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw");
    twitter->setAccessToken("379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd",
                            "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV");
    twitter->setTimestampSource([] { return 1318622958; });
    twitter->setNonceSource([] { return "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"; });
    // The query parameter stays in the URL and the status goes in the form, but both must end up
    // in one sorted list in the base string.
    auto operation = twitter->operationWithURLString(
        "https://api.twitter.com/1.1/statuses/update.json?include_entities=true",
        {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"}}, "POST");
    // The parameters are escaped once as pairs and once more as a whole, so the comma of the
    // status goes from "," to "%2C" to "%252C" and a space ends as "%2520".
    const std::string expected =
        "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%26"
        "oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
        "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26"
        "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26"
        "oauth_token%3D379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd%26oauth_version%3D1.0%26"
        "status%3DHello%2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521";
    twitter->signRequest(*operation, false);
    EXPECT_EQ(twitter->signatureBaseStringForRequest(*operation, false), expected);
    EXPECT_EQ(headerValues(*operation)["oauth_signature"], "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
    // The whole set is compared, so an extra entry such as an empty verifier would fail as surely
    // as a missing one.
    EXPECT_EQ(headerEntries(*operation),
              (std::set<std::string>{
                  "oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog",
                  "oauth_nonce=kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg",
                  "oauth_signature=hCtSmYh+iHYCEqBWrE7C7hYmtUk=", "oauth_signature_method=HMAC-SHA1",
                  "oauth_timestamp=1318622958",
                  "oauos_hkbhw=207356220-JjCgREbHxWuNYiMPHjOQGmBLSX3FjNTbW3lgPMWj", "oauth_version=1.0"}));

    // The stand-in's verifier, written apart, reaches the same text and signature from the wire form.
    auto parameters = headerValues(*operation);
    // The verifier gets the address without its query, the query, the encoded form and the
    // header's values separately, as a server would find them. Agreement shows that what is sent
    // matches what was signed.
    EXPECT_EQ(eventserver::oauthprovider::baseString(
                  "POST", "https://api.twitter.com/1.1/statuses/update.json", "include_entities=true",
                  net::formEncode(operation->parameters()), parameters),
              expected);
    EXPECT_EQ(eventserver::oauthprovider::hmacSHA1Signature(expected,
                                                            "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                                            "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV"),
              "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

// RFC 5849, section 3.4.1.1: query values decoded and encoded again, a name without "=", a repeated name
// ordered by value, a POST form field with a space.
TEST(OAuthSigningTest, TheRfcBaseStringExampleDecodesTheQueryAndSortsRepeatedNamesByValue) {
    // The consumer secret keeps its default here, since it goes into the signing key and not into
    // the base string, the only thing compared.
    auto rfc = engine("9djdj82h48djs9d2");
    rfc->setAccessToken("kkg2d1bg8f75shh5", "token secret");
    // Setting an empty value is how an entry is dropped: the expected text ends with oauth_token
    // and has no oauth_version after it.
    rfc->setOAuthValue("", "oauth_version"); // the example sends none
    // The value of b5 decodes to "=%3D". Encoded again it is "%3D%253D", and escaping the whole
    // list makes it "%253D%25253D". Signing the query as written without decoding would go wrong
    // for values escaped differently. Of the two a3 entries, "2 q" from the form sorts before "a"
    // from the query, because "2" comes before "a".
    auto operation = rfc->operationWithURLString("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b",
                                                 {{"c2", ""}, {"a3", "2 q"}}, "POST");
    rfc->signRequest(*operation, false);
    EXPECT_EQ(
        rfc->signatureBaseStringForRequest(*operation, false),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26"
        "c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26"
        "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

// RFC 5849, section 1.2: the photo request signed with HMAC-SHA1.
TEST(OAuthSigningTest, TheRfcPhotoRequestGivesThePublishedSignature) {
    auto rfc = engine("dpf43f3p2l4k3l03", "kd24iq12o263ja94");
    rfc->setAccessToken("nnpp935s01sl7vtp", "pfsferu6ol9j7j98");
    // Must come before signing, as an oauth_version pair would enter the base string and change
    // the signature.
    rfc->setOAuthValue("", "oauth_version");
    rfc->setTimestampSource([] { return 137131202; });
    rfc->setNonceSource([] { return "chapoH"; });
    // No HTTP method is named. The method opens the base string, so the expected signature also
    // holds the default method in place.
    auto operation = rfc->operationWithURLString("http://photos.example.net/photos",
                                                 {{"file", "vacation.jpg"}, {"size", "original"}});
    rfc->signRequest(*operation, false);
    EXPECT_EQ(headerValues(*operation)["oauth_signature"], "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

TEST(OAuthSigningTest, EmptyEntriesNeverReachTheHeaderNorTheBaseString) {
    auto noToken = engine("key", "secret", QoOAuthSignatureMethodHMACSHA1, "app://done");
    // This has the shape of the first call of a log-in, when there is a callback but neither a
    // token nor a verifier yet.
    auto operation = noToken->operationWithPath("oauth/request_token", {}, "POST", true);
    noToken->signRequest(*operation, false);
    auto values = headerValues(*operation);
    EXPECT_FALSE(values.count("oauth_token"));
    EXPECT_FALSE(values.count("oauth_verifier"));
    EXPECT_EQ(values["oauth_callback"], "app://done");
    for (const auto& [name, value] : values)
        EXPECT_FALSE(value.empty()) << name;
    const std::string base = noToken->signatureBaseStringForRequest(*operation, false);
    // In the base string "%3D%26" is an escaped "=" directly followed by an escaped "&", that is,
    // a name with an empty value. This operation has no parameters of its own, so a match could
    // only come from an empty OAuth entry.
    EXPECT_EQ(base.find("%3D%26"), std::string::npos) << base;
    EXPECT_EQ(base.find("oauth_token"), std::string::npos);
    // The escaped "=" is part of the search so that oauth_signature_method, which belongs in the
    // text, does not match. The signature itself cannot be part of what it signs.
    EXPECT_EQ(base.find("oauth_signature%3D"), std::string::npos);
}

TEST(OAuthSigningTest, WhatIsSignedFollowsTheMethodTheBodyAndTheFlag) {
    auto signer = engine();
    // Each case lists escaped fragments that must and must not occur in the base string. onlyOAuth
    // is passed on as the flag that leaves the request's own parameters out.
    struct Case {
        const char* name;
        std::shared_ptr<net::NetworkOperation> operation;
        bool onlyOAuth;
        std::vector<std::string> present, absent;
    };
    auto xml = signer->operationWithURLString("https://example.com/shares?x=1", {}, "POST");
    // A body that is not a form stays out of the base string, even when it contains something like
    // "a=b". The query of the same request is still signed.
    xml->setCustomBody([] { return std::string("<share>a=b</share>"); }, "text/xml");
    // The form value shows the double escaping: "&" becomes "%26" and then "%2526", and the two
    // UTF-8 bytes of "é" become "%25C3%25A9". In the last case a bare "+" in the query is read as
    // a space and gives "%2520", while "%2B" is a real plus and gives "%252B".
    const Case cases[] = {
        {"GET query",
         signer->operationWithPath("people", {{"format", "json"}}, "GET", true),
         false,
         {"format%3Djson"},
         {}},
        {"only OAuth",
         signer->operationWithPath("people", {{"format", "json"}}, "GET", true),
         true,
         {},
         {"format"}},
        {"POST form",
         signer->operationWithPath("update", {{"status", "a&b=c%d é"}}, "POST", true),
         false,
         {"status%3Da%2526b%253Dc%2525d%2520%25C3%25A9"},
         {}},
        {"XML body", xml, false, {"x%3D1"}, {"%3Cshare", "a%3Db"}},
        {"escaped query",
         signer->operationWithURLString("https://example.com/p?v=a%2Cb"),
         false,
         {"v%3Da%252Cb"},
         {}},
        {"plus in query",
         signer->operationWithURLString("https://example.com/p?v=a%2Bb+c"),
         false,
         {"v%3Da%252Bb%2520c"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = signer->signatureBaseStringForRequest(*c.operation, c.onlyOAuth);
        for (const auto& text : c.present)
            EXPECT_NE(base.find(text), std::string::npos) << base;
        for (const auto& text : c.absent)
            EXPECT_EQ(base.find(text), std::string::npos) << base;
        // The consumer key is there in every case, including the one that signs only OAuth values,
        // and although none of these operations has been signed.
        EXPECT_NE(base.find("oauth_consumer_key"), std::string::npos);
    }
}

TEST(OAuthSigningTest, PairsSortByCodePointThenByValue) {
    auto signer = engine();
    signer->setAccessToken("tok", "sec");
    // This operation is thrown away. It is signed for its effect on the engine, so that the
    // timestamp is among the values when the base string of the second, unsigned operation is
    // built.
    signer->signRequest(*signer->operationWithURLString("https://example.com/"), false);
    // Capitals come before small letters by code point, so "B" precedes "a" and, among the values
    // of a, the order is Z, y, z. A sort that ignored case would put B after the a entries.
    auto operation = signer->operationWithURLString("https://example.com/p?b=2&a=z&B=1&a=y&a=Z");
    const std::string base = signer->signatureBaseStringForRequest(*operation, false);
    // The method, address and parameters are joined by bare "&" signs, while those between pairs
    // are escaped as "%26". The last bare one therefore starts the parameter list.
    const std::string parameters = base.substr(base.rfind('&') + 1);
    EXPECT_EQ(parameters.rfind("B%3D1%26a%3DZ%26a%3Dy%26a%3Dz%26b%3D2%26oauth_consumer_key", 0), 0u)
        << parameters;
    // The names agree up to "oauth_t", and then "i" sorts before "o".
    EXPECT_LT(parameters.find("oauth_timestamp"), parameters.find("oauth_token"));
}

TEST(OAuthSigningTest, SignaturesAndTheirKeys) {
    auto plain = engine("key", "c&s", QoOAuthSignatureMethodPlaintext);
    // A plaintext signature is the key itself, whatever the text: the escaped consumer secret, "&"
    // and the escaped token secret. "c&s" gives "c%26s", and the joining "&" stays even when there
    // is no token secret.
    EXPECT_EQ(plain->generatePlaintextSignatureFor("ignored"), "c%26s&");
    auto operation = plain->operationWithPath("x", {}, "POST", true);
    plain->signRequest(*operation, false);
    EXPECT_EQ(headerValues(*operation)["oauth_signature"], "c%26s&");
    EXPECT_EQ(headerValues(*operation)["oauth_signature_method"], "PLAINTEXT");
    plain->setAccessToken("t", "t s");
    // With a token secret the second half is filled, the space of "t s" escaped as "%20" and not
    // as "+".
    EXPECT_EQ(plain->generatePlaintextSignatureFor(""), "c%26s&t%20s");

    auto hmac = engine();
    // HMAC-SHA1 gives 20 bytes for input of any length, empty included, and Base64 turns 20 bytes
    // into 28 characters with padding.
    for (const char* text : {"", "a", "a much longer base string with é and & and %"})
        EXPECT_EQ(hmac->generateHMAC_SHA1SignatureFor(text).size(), 28u) << text;
}

TEST(OAuthSigningTest, TheTimestampIsTheServerClockMovedOnByTheClock) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    // The clock and the server time are shared by the whole process, so both are put back at the
    // end of the test.
    fnd::Clock::setCurrent(clock);
    HVServerClock::setReceived(0);
    // Built without the helper above, whose fixed timestamp and nonce would hide the real sources
    // tested here.
    auto signer = std::make_shared<QoOAuthEngine>("example.com", net::Headers{},
                                                  QoOAuthSignatureMethodHMACSHA1, "key", "secret");
    auto operation = signer->operationWithPath("x", {}, "GET", true);
    signer->signRequest(*operation, false);
    EXPECT_EQ(headerValues(*operation)["oauth_timestamp"], "0");
    const std::string nonce = headerValues(*operation)["oauth_nonce"];
    EXPECT_EQ(nonce.size(), 36u);

    // The time received is an anchor that the local clock moves on: 1,700,000,000 plus 3600.4
    // seconds is sent as 1700003600, in whole seconds.
    HVServerClock::setReceived(1'700'000'000);
    clock->advance(3600.4);
    signer->signRequest(*operation, false);
    EXPECT_EQ(headerValues(*operation)["oauth_timestamp"], "1700003600");
    // Signing the same operation again replaces its header, with a new nonce as well as a new
    // time.
    EXPECT_NE(headerValues(*operation)["oauth_nonce"], nonce);
    HVServerClock::setReceived(0);
    fnd::Clock::setCurrent(nullptr);
}

TEST(OAuthSigningTest, TheTokenMovesThroughItsStates) {
    auto client = engine("key", "secret", QoOAuthSignatureMethodHMACSHA1, "app://done");
    // Signs a new request and returns the OAuth names sent beyond the six that go with every
    // request here, so each state can be judged by the optional entries it sends.
    auto sentBesidesTheCore = [&] {
        auto operation = client->operationWithPath("x", {}, "POST", true);
        client->signRequest(*operation, false);
        std::set<std::string> names;
        for (const auto& [name, value] : headerValues(*operation))
            if (name != "oauth_version" && name != "oauth_signature_method" && name != "oauth_consumer_key" &&
                name != "oauth_timestamp" && name != "oauth_nonce" && name != "oauth_signature")
                names.insert(name);
        return names;
    };
    EXPECT_EQ(client->tokenType(), QoOAuthTokenTypeRequest);
    EXPECT_EQ(client->token(), "");
    EXPECT_EQ(sentBesidesTheCore(), (std::set<std::string>{"oauth_callback"}));

    // "+" of an answer is a space, an escaped one stays a plus.
    client->fillTokenWithResponseBody(
        "oauth_token=r%2Bt&oauth_token_secret=s+1%26&oauth_callback_confirmed=true", QoOAuthTokenTypeRequest);
    EXPECT_EQ(client->token(), "r+t");
    EXPECT_EQ(client->tokenSecret(), "s 1&");
    // Names the engine has no field for are kept as custom values.
    EXPECT_EQ(client->customValueForKey("oauth_callback_confirmed"), "true");
    // Token and secret are both present by now, but a request token does not authenticate.
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_EQ(sentBesidesTheCore(), (std::set<std::string>{"oauth_callback", "oauth_token"}));

    // This answer brings the verifier and no secret, as when the user has allowed access on the
    // page. From here the verifier is sent along with the token.
    client->fillTokenWithResponseBody("oauth_token=r%2Bt&oauth_verifier=v%C3%A9", QoOAuthTokenTypeRequest);
    EXPECT_EQ(client->verifier(), "v\xC3\xA9");
    EXPECT_EQ(sentBesidesTheCore(),
              (std::set<std::string>{"oauth_callback", "oauth_token", "oauth_verifier"}));

    client->fillTokenWithResponseBody("oauth_token=a&oauth_token_secret=b&screen_name=ada",
                                      QoOAuthTokenTypeAccess);
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_EQ(client->customValueForKey("screen_name"), "ada");
    EXPECT_EQ(client->verifier(), "v\xC3\xA9"); // kept, not sent
    // The callback and the verifier serve only to obtain the access token, so once the type is
    // access neither is sent, though the engine still holds them.
    EXPECT_EQ(sentBesidesTheCore(), (std::set<std::string>{"oauth_token"}));

    // Takes the client back to its first state: token, verifier and custom values are gone, while
    // the callback it was built with is sent again.
    client->resetOAuthToken();
    EXPECT_FALSE(client->customValueForKey("screen_name"));
    EXPECT_EQ(sentBesidesTheCore(), (std::set<std::string>{"oauth_callback"}));

    // A stored token without its secret does not authenticate.
    client->setAccessToken("a", std::nullopt);
    // The type changes to access even without a secret, so the type alone does not tell whether
    // the client can sign for a user.
    EXPECT_EQ(client->tokenType(), QoOAuthTokenTypeAccess);
    EXPECT_FALSE(client->isAuthenticated());

    // Pairs without "=" read as empty values; an empty answer changes nothing but the type.
    client->fillTokenWithResponseBody("oauth_token&oauth_token_secret=x&&junk", QoOAuthTokenTypeRequest);
    // The name without "=" overwrites the earlier token "a" with an empty one; it is not skipped.
    EXPECT_EQ(client->token(), "");
    EXPECT_EQ(client->customValueForKey("junk"), "");
    client->fillTokenWithResponseBody("", QoOAuthTokenTypeRequest);
    // The secret from the previous answer is still there after the empty one.
    EXPECT_EQ(client->tokenSecret(), "x");
}

TEST(OAuthSigningTest, TheShippedSettingsHoldTheServicesHostsAndKeys) {
    // Reads the property list in the source tree, so a changed key there has to be changed here
    // too.
    HVSocialNetworkSettings shipped = HVAppConfig(std::string(SARVIK_SOURCE_DIR "/Resources/Info.plist")).socialNetworks();
    EXPECT_EQ(shipped.twitterConsumerKey, "Pz4kQvN7tXw2RmHb8YcLd5");
    EXPECT_EQ(shipped.twitterConsumerSecret, "Rt0pCm5CiEk1Xj4Sr6Iv3Ou7Yx2Ql2Eo2Az2Rg8Vv5i");
    EXPECT_EQ(shipped.linkedInConsumerKey, "h4tmzpr2xowv");
    EXPECT_EQ(shipped.linkedInConsumerSecret, "Wq8kVjWy0CmSp1Jv");
    // The Facebook id and the hosts are only required to be present, so they can change without
    // touching this test.
    EXPECT_FALSE(shipped.facebookAppId.empty());
    for (const std::string& host : {shipped.twitterHost, shipped.linkedInAPIHost, shipped.linkedInWebHost,
                                    shipped.facebookGraphHost, shipped.facebookWebHost})
        EXPECT_FALSE(host.empty());
}
