/*
 * Splits links into scheme, host, path and query, decodes their pieces, and converts the encrypted
 * payload to and from text. Parsing leaves percent escapes alone; pathArray and the query readers
 * split first and decode afterwards, so an escaped "/", "&" or "=" stays inside its piece. A
 * payload is Base64 of the IV followed by the ciphertext, and the same key serves both directions.
 */
#include "Base/Core/LinkURL.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/StringHelpers.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Hex.h"
#include "Platform/Foundation/Utf8.h"

#include <cctype>
#include <random>

namespace {

constexpr std::size_t ivSize = 16;
constexpr std::size_t blockSize = 16;
constexpr std::size_t keySize = 32;

} // namespace

std::optional<LinkURL> LinkURL::parse(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    LinkURL url;
    url.scheme = std::string(text.substr(0, colon));
    for (char c : url.scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        url.host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.path = std::string(rest);
    return url;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, the letter
        // A.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = fnd::hexDigitValue(text[i + 1]), low = fnd::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the whole result, since one character may span several sequences, as in "%C3%A9".
    if (!fnd::isValidUtf8(out))
        return std::nullopt;
    return out;
}

std::vector<std::string> pathArray(std::string_view url) {
    std::vector<std::string> pieces;
    auto parsed = LinkURL::parse(url);
    if (!parsed)
        return pieces;
    for (auto piece : componentsSeparatedBy(parsed->path, '/')) {
        if (piece.empty())
            continue;
        auto decoded = percentDecoded(piece);
        pieces.push_back(decoded ? *decoded : std::string(piece));
    }
    return pieces;
}

namespace {

std::optional<std::map<std::string, std::string>> readQueryDictionary(std::string_view url, bool strict) {
    std::map<std::string, std::string> result;
    auto parsed = LinkURL::parse(url);
    // A link without a query gives an empty result even in strict mode, not a failure.
    if (!parsed || !parsed->query)
        return result;
    for (auto pair : componentsSeparatedBy(*parsed->query, '&')) {
        // A raw "=" inside a value ends it: "a=1&b&c=2=3" gives a=1 and c=2, with b skipped.
        auto pieces = componentsSeparatedBy(pair, '=');
        if (pieces.size() < 2)
            continue;
        auto key = percentDecoded(pieces[0]);
        auto value = percentDecoded(pieces[1]);
        if (!key || !value) {
            if (strict)
                return std::nullopt;
            continue;
        }
        result[*key] = *value;
    }
    return result;
}

} // namespace

std::map<std::string, std::string> queryDictionary(std::string_view url) {
    // Nothing comes back only in strict mode, so there is a map to dereference here.
    return *readQueryDictionary(url, false);
}

std::optional<std::map<std::string, std::string>> strictQueryDictionary(std::string_view url) {
    return readQueryDictionary(url, true);
}

std::string URLByAppendingQueryString(std::string_view url, std::string_view text) {
    if (text.empty())
        return std::string(url);
    auto parsed = LinkURL::parse(url);
    // An address that does not parse, such as "page?a=1", is searched for "?" directly. An
    // existing query, even an empty one, takes "&".
    bool hasQuery = parsed ? parsed->query.has_value() : url.find('?') != std::string_view::npos;
    return std::string(url) + (hasQuery ? "&" : "?") + std::string(text);
}

std::optional<std::vector<std::uint8_t>> deepLinkKey(const HVAppConfig& config) {
    const auto& text = config.parameters()["secrets"]["deepLinkKey"];
    if (!text.isText())
        return std::nullopt;
    auto key = fnd::base64Decode(text.asText());
    if (!key || key->size() != keySize)
        return std::nullopt;
    return key;
}

std::optional<std::string> AES256DecryptedString(std::string_view payload,
                                                 const std::vector<std::uint8_t>& key) {
    if (payload.empty() || key.size() != keySize)
        return std::nullopt;
    // Links lose their trailing "=" when the payload was not percent-encoded; the decoder accepts that.
    auto bytes = fnd::base64Decode(payload);
    // At least 32 bytes are needed, as padding gives even an empty text one block. 48 bytes hold
    // the IV and two blocks; 40 are refused because the remaining 24 is not a multiple of 16.
    if (!bytes || bytes->size() < ivSize + blockSize || (bytes->size() - ivSize) % blockSize != 0)
        return std::nullopt;
    crypto::ByteView iv(bytes->data(), ivSize);
    crypto::ByteView cipher(bytes->data() + ivSize, bytes->size() - ivSize);
    auto plain = crypto::aes256CBCDecrypt(key, iv, cipher);
    if (!plain)
        return std::nullopt;
    std::string text(plain->begin(), plain->end());
    if (!fnd::isValidUtf8(text))
        return std::nullopt;
    return text;
}

std::string AES256EncryptedString(std::string_view plain, const std::vector<std::uint8_t>& key,
                                  std::optional<std::vector<std::uint8_t>> iv) {
    // Holds the IV first and later the whole payload: the ciphertext is appended after encryption,
    // so that decryption finds the IV in the first 16 bytes.
    std::vector<std::uint8_t> vector = iv ? *iv : std::vector<std::uint8_t>(ivSize);
    if (!iv) {
        std::random_device random;
        for (auto& byte : vector)
            byte = static_cast<std::uint8_t>(random());
    }
    auto cipher = crypto::aes256CBCEncrypt(key, vector, plain);
    // Failure shows as an empty string, which AES256DecryptedString refuses.
    if (!cipher)
        return {};
    vector.insert(vector.end(), cipher->begin(), cipher->end());
    return fnd::base64Encode(vector);
}
