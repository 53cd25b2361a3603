// The pieces of the application's links (path pieces, query pairs) and the encrypted payload they carry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HVAppConfig;

// scheme://host/path?query#fragment, split without decoding. Nothing for a text without "scheme:".
struct LinkURL {
    std::string scheme;
    std::string host;
    std::string path;
    std::optional<std::string> query;

    static std::optional<LinkURL> parse(std::string_view text);
};

// The path split at "/", empty pieces dropped; each piece percent-decoded (a piece that does not decode to
// UTF-8 is kept as written).
std::vector<std::string> pathArray(std::string_view url);
// The query's "key=value" pairs, both sides percent-decoded as UTF-8; a pair with one piece, or that does not
// decode, is ignored; pieces after the second are ignored; a later key replaces an earlier one.
std::map<std::string, std::string> queryDictionary(std::string_view url);
// The same pairs, or nothing when a key or value does not percent-decode: what a link's handler reads must
// not silently lose a piece.
std::optional<std::map<std::string, std::string>> strictQueryDictionary(std::string_view url);
// The URL with "&text" or "?text" added; the URL unchanged for an empty text.
std::string URLByAppendingQueryString(std::string_view url, std::string_view text);
// %XX sequences decoded ("+" stays); nothing when a sequence is malformed or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// The 32-byte key of the links' payloads: "Sarvik" > "secrets" > "deepLinkKey" of the configuration, Base64.
// Nothing when absent or not 32 bytes.
std::optional<std::vector<std::uint8_t>> deepLinkKey(const HVAppConfig& config);

// The UTF-8 plaintext of a payload: Base64 (padding optional) of a 16-byte IV and an AES-256-CBC ciphertext
// with PKCS#7 padding. Nothing for an empty text, bad Base64, fewer than 16 bytes of IV, a ciphertext that is
// empty or not whole blocks, a wrong key or padding, or a plaintext that is not UTF-8.
std::optional<std::string> AES256DecryptedString(std::string_view payload,
                                                 const std::vector<std::uint8_t>& key);
// The payload for a plaintext (tests, tools and the organiser's side); the IV is random unless given.
std::string AES256EncryptedString(std::string_view plain, const std::vector<std::uint8_t>& key,
                                  std::optional<std::vector<std::uint8_t>> iv = std::nullopt);
