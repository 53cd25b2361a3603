/*
 * Checks digests, HMAC, AES-256-CBC and Base64 against fixed vectors, by round trips and with
 * malformed input. Digests and HMACs run one way and are compared mostly as hex text, while the
 * ciphers and Base64 are also undone to get the input back. Refused input shows as an empty
 * result, so results are tested before they are read. The tests share no state and can run in any
 * order.
 */
#include "Platform/Crypto/Crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads two digits per byte, so "0b10" gives 0x0b, 0x10. An odd last digit is dropped, and
// std::stoi throws on a pair it cannot read.
crypto::Bytes fromHex(std::string_view hex) {
    crypto::Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

} // namespace

TEST(Crypto, DigestsMatchKnownVectors) {
    EXPECT_EQ(crypto::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(crypto::md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(crypto::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Digests read bytes, not C strings: an embedded zero counts.
    EXPECT_NE(crypto::md5Hex(std::string("a\0b", 3)), crypto::md5Hex("a"));
    EXPECT_EQ(crypto::md5(crypto::Bytes{'a', 'b', 'c'}), fromHex("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Crypto, HMACSHA1MatchesKnownVectors) {
    EXPECT_EQ(crypto::hexString(crypto::hmacSHA1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    crypto::Bytes key(20, 0x0b);
    EXPECT_EQ(crypto::hexString(crypto::hmacSHA1(key, "Hi There")),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    // Keys longer than a block are hashed first.
    crypto::Bytes longKey(80, 0xaa);
    // SHA-1 works in blocks of 64 bytes, so the 80-byte key takes that path.
    EXPECT_EQ(crypto::hexString(
                  crypto::hmacSHA1(longKey, "Test Using Larger Than Block-Size Key - Hash Key First")),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(Crypto, AES256CBCEncryptsAndDecryptsWithPKCS7) {
    auto key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    auto iv = fromHex("000102030405060708090a0b0c0d0e0f");
    auto plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    auto cipher = crypto::aes256CBCEncrypt(key, iv, plain);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 32u) << "a whole block of padding follows a whole block of text";
    // Only the first block is compared with the vector; the second is the padding.
    EXPECT_EQ(crypto::hexString(crypto::ByteView(cipher->data(), 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(crypto::aes256CBCDecrypt(key, iv, *cipher), plain);

    std::string text = "a text of uneven length";
    auto sealed = crypto::aes256CBCEncrypt(key, iv, text);
    ASSERT_TRUE(sealed);
    // The text has 23 bytes, so 9 bytes of padding bring it to 32.
    EXPECT_EQ(sealed->size(), 32u);
    auto opened = crypto::aes256CBCDecrypt(key, iv, *sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), text);
}

TEST(Crypto, AES256CBCRefusesBadInput) {
    crypto::Bytes key(32, 1), iv(16, 2);
    auto sealed = crypto::aes256CBCEncrypt(key, iv, "secret");
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(crypto::aes256CBCEncrypt(crypto::Bytes(16, 1), iv, "x")) << "AES-128 key size";
    EXPECT_FALSE(crypto::aes256CBCDecrypt(key, crypto::Bytes(8, 2), *sealed)) << "short IV";
    // "secret" seals to one block of 16 bytes; the 15 left are no whole block.
    crypto::Bytes truncated(sealed->begin(), sealed->end() - 1);
    EXPECT_FALSE(crypto::aes256CBCDecrypt(key, iv, truncated));
    EXPECT_FALSE(crypto::aes256CBCDecrypt(key, iv, crypto::Bytes{}));
    // A different key breaks the padding of this block.
    auto wrong = crypto::aes256CBCDecrypt(crypto::Bytes(32, 9), iv, *sealed);
    // A wrong key can by chance leave valid padding, so either a refusal or different bytes pass.
    EXPECT_TRUE(!wrong || std::string(wrong->begin(), wrong->end()) != "secret");
}

TEST(Crypto, Base64RoundTripsKnownVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Encode(c.plain), c.encoded);
        auto decoded = crypto::base64Decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
    }
    // Zero and bytes from 0x80 up must survive, as they would not in code that used C strings or
    // signed characters.
    crypto::Bytes binary{0, 0xff, 0xfe, 0x80, 0x7f};
    EXPECT_EQ(crypto::base64Decode(crypto::base64Encode(binary)), binary);
}

TEST(Crypto, Base64DecodeRejectsGarbage) {
    // Among them: a length that is no multiple of four, white space, "Z===" with only 6 bits for a
    // byte, a letter after padding, the URL alphabet's - and _, and two padded texts joined.
    for (const char* garbage :
         {"Zm9", "Zm9v!", "Zm 9v", "Zm9v\n", "====", "Z===", "Zg=a", "=Zg=", "Zm9v-_==", "Zg==Zg=="})
        EXPECT_FALSE(crypto::base64Decode(garbage)) << garbage;
}
