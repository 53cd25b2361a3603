/*
 * Follows a deep link from its address to its decrypted payload: splitting the URL, reading path
 * pieces and query pairs, then AES-256 encryption and decryption of the Base64 payload. A payload
 * is the 16-byte IV followed by the cipher blocks. Text that can't be parsed or decrypted gives an
 * empty optional. A fixed key and IV keep the damage tests repeatable.
 */
#include "Base/Core/LinkURL.h"
#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

// Gives 32 differing bytes, the length AES-256 needs: 1, 8, 15 and so on up to 31 * 7 + 1 = 218,
// which still fits a byte.
std::vector<std::uint8_t> testKey() {
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}

// One AES block long, the size an IV must have.
const std::vector<std::uint8_t> fixedIV(16, 0x42);

} // namespace

TEST(LinkURL, SplitsSchemeHostPathAndQuery) {
    auto url = LinkURL::parse("sarvik://host/42/exhibitor/details?q=abc&x=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "sarvik");
    EXPECT_EQ(url->host, "host");
    EXPECT_EQ(url->path, "/42/exhibitor/details");
    EXPECT_EQ(url->query, "q=abc&x=1");
    EXPECT_FALSE(LinkURL::parse("no scheme here"));
    EXPECT_FALSE(LinkURL::parse(":/x"));
    // A URL without "?" has no query at all, which differs from an empty one.
    EXPECT_FALSE(LinkURL::parse("sarvik://h/1/a")->query);
}

TEST(LinkURL, PathPiecesDropEmptyOnes) {
    // The host isn't a piece, and doubled or trailing slashes add none.
    EXPECT_EQ(pathArray("sarvik://h//42///exhibitorDetails/"),
              (std::vector<std::string>{"42", "exhibitorDetails"}));
    EXPECT_EQ(pathArray("sarvik://h"), std::vector<std::string>{});
    EXPECT_EQ(pathArray("sarvik://h/a%20b"), std::vector<std::string>{"a b"});
}

TEST(LinkURL, QueryPairsAreDecodedAndBadOnesIgnored) {
    struct Case {
        const char* url;
        std::map<std::string, std::string> expected;
    };
    // When a name repeats, the later value wins, as a=3 does here. A piece without "=", such as
    // "lonely", is left out.
    const Case cases[] = {
        {"s://h/p?a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}},
        // Pieces after the second are dropped: an unescaped "=" of Base64 padding disappears.
        {"s://h/p?q=QUJD==", {{"q", "QUJD"}}},
        {"s://h/p?lonely&k=%C3%A9t%C3%A9", {{"k", "\xC3\xA9t\xC3\xA9"}}},
        // "+" is no space here; a broken escape or a non-UTF-8 result drops the pair.
        {"s://h/p?plus=a+b&bad=%G1&cut=%4&latin=%E9&ok=1", {{"plus", "a+b"}, {"ok", "1"}}},
        {"s://h/p", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryDictionary(c.url), c.expected) << c.url;
}

TEST(LinkURL, AppendingAQueryString) {
    EXPECT_EQ(URLByAppendingQueryString("http://a/b", ""), "http://a/b");
    EXPECT_EQ(URLByAppendingQueryString("http://a/b", "t=1"), "http://a/b?t=1");
    // An address that already has a query is extended with "&" instead of a second "?".
    EXPECT_EQ(URLByAppendingQueryString("http://a/b?x=2", "t=1"), "http://a/b?x=2&t=1");
}

TEST(LinkURL, PayloadRoundTripsAndSurvivesLostPadding) {
    const auto key = testKey();
    const std::string plain = R"({"eventId":42,"params":{"entityId":7}})";
    auto payload = AES256EncryptedString(plain, key, fixedIV);
    EXPECT_EQ(AES256DecryptedString(payload, key), plain);
    // Base64 padding gets lost when a payload travels as a query value, as queryDictionary shows.
    // The 38 bytes of text pad to 48, and with the IV make 64, so there are two "=" to strip here.
    while (!payload.empty() && payload.back() == '=')
        payload.pop_back();
    EXPECT_EQ(AES256DecryptedString(payload, key), plain);
    // Without a given IV each call picks a new one, so equal texts give different payloads.
    EXPECT_NE(AES256EncryptedString(plain, key), AES256EncryptedString(plain, key));
}

TEST(LinkURL, DamagedPayloadsGiveNothing) {
    const auto key = testKey();
    // The 13 bytes of text fill one padded block, so this holds 32 bytes: 16 of IV and 16 of
    // cipher.
    const auto good = *crypto::base64Decode(AES256EncryptedString("{\"eventId\":1}", key, fixedIV));
    auto encode = [](std::vector<std::uint8_t> bytes) { return crypto::base64Encode(bytes); };
    // A changed cipher byte garbles the whole decrypted block and with it the padding. Random keys
    // or IVs could now and then leave bytes that pass as padding; the fixed ones give the same
    // outcome on each run.
    auto flipped = good;
    flipped.back() ^= 0x01;
    auto wrongKey = key;
    wrongKey[0] ^= 0xFF;
    // This one decrypts correctly but isn't UTF-8, so it must be turned down after decryption.
    const std::string notUtf8 = AES256EncryptedString("\xFF\xFE", key, fixedIV);

    EXPECT_FALSE(AES256DecryptedString("", key));
    EXPECT_FALSE(AES256DecryptedString("!!not base64!!", key));
    EXPECT_FALSE(AES256DecryptedString(encode({1, 2, 3}), key)); // short IV
    EXPECT_FALSE(AES256DecryptedString(encode(std::vector<std::uint8_t>(good.begin(), good.begin() + 16)),
                                       key)); // no cipher
    EXPECT_FALSE(AES256DecryptedString(encode(std::vector<std::uint8_t>(good.begin(), good.end() - 1)),
                                       key));                  // cut block
    EXPECT_FALSE(AES256DecryptedString(encode(flipped), key)); // padding
    EXPECT_FALSE(AES256DecryptedString(encode(good), wrongKey));
    EXPECT_FALSE(AES256DecryptedString(encode(good), std::vector<std::uint8_t>(16))); // short key
    EXPECT_FALSE(AES256DecryptedString(notUtf8, key));
}

TEST(LinkURL, KeyComesFromTheConfiguration) {
    HVAppConfig shipped(fnd::Bundle::main()->pathForResource("Info", "plist").value_or(""));
    auto key = deepLinkKey(shipped);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);

    auto with = [](fnd::Value text) {
        fnd::Value secrets = fnd::Value::dictionary({{"deepLinkKey", text}});
        return HVAppConfig(
            fnd::Value::dictionary({{"Sarvik", fnd::Value::dictionary({{"secrets", secrets}})}}));
    };
    // Valid Base64, but of 16 bytes where 32 are required.
    EXPECT_FALSE(deepLinkKey(with(fnd::Value(crypto::base64Encode(std::vector<std::uint8_t>(16))))));
    EXPECT_FALSE(deepLinkKey(with(fnd::Value(5))));
    EXPECT_FALSE(deepLinkKey(HVAppConfig(fnd::Value::dictionary())));
}
