/*
 * Turns byte strings into digests, keyed digests, AES-256-CBC cipher text, hexadecimal and Base64.
 * The digests share one GLib helper, and their hexadecimal forms are built on the raw ones. Both
 * cipher directions share one routine, which calls OpenSSL through a table of functions loaded at
 * run time. A digest that cannot be made comes back empty, while the cipher and the Base64 reader
 * return no value.
 */
#include "Platform/Crypto/Crypto.h"

#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/DynamicLibrary.h"

#include <glib.h>
#include <openssl/evp.h>

#include <memory>

// The digests and their HMAC come from GLib, which the text layout has loaded already: OpenSSL sets up its
// providers on its first digest, about 5 million instructions that each start spent on a disclaimer's digest.
// The cipher stays OpenSSL's, whose library is opened when a first text is enciphered or deciphered: linked,
// its three thousand relocations were bound at every start, which enciphers nothing.
#define SARVIK_CIPHER_FUNCTIONS(X)                                                                           \
    X(EVP_CIPHER_CTX_new)                                                                                    \
    X(EVP_CIPHER_CTX_free)                                                                                   \
    X(EVP_CipherInit_ex)                                                                                     \
    X(EVP_CipherUpdate)                                                                                      \
    X(EVP_CipherFinal_ex)                                                                                    \
    X(EVP_aes_256_cbc)

namespace crypto {

namespace {

// The same list goes to both macros, so the functions the table holds and the names the loader
// looks up stay in step. A further OpenSSL call needs its name added to that list.
SARVIK_DYNAMIC_TABLE(CipherLibrary, SARVIK_CIPHER_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(CipherLibrary, cipherLibrary, "libcrypto.so.3", SARVIK_CIPHER_FUNCTIONS)

Bytes digest(GChecksumType type, ByteView data) {
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(type), &g_checksum_free);
    if (!checksum)
        return {};
    g_checksum_update(checksum.get(), data.data(), static_cast<gssize>(data.size()));
    Bytes out(static_cast<std::size_t>(g_checksum_type_get_length(type)));
    // GLib reads this as the room in the buffer and overwrites it with the bytes written: 16 for
    // MD5, 20 for SHA-1. Reading the digest also closes the checksum, so no data can be added
    // afterwards.
    gsize length = out.size();
    g_checksum_get_digest(checksum.get(), out.data(), &length);
    out.resize(length);
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The two sizes are checked before the library is opened, because the OpenSSL call takes bare
// pointers and reads 32 key bytes and 16 IV bytes whatever the views hold.
std::optional<Bytes> aes256CBC(bool encrypt, ByteView key, ByteView iv, ByteView input) {
    if (key.size() != 32 || iv.size() != 16)
        return std::nullopt;
    const CipherLibrary& ssl = cipherLibrary();
    if (!ssl.error.empty())
        return std::nullopt;
    CipherContext context(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    if (!context || ssl.EVP_CipherInit_ex(context.get(), ssl.EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                          encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: 20 bytes of plain text become 32,
    // and 16 also become 32, since a full block of padding follows.
    Bytes out(input.size() + 16);
    int written = 0, last = 0;
    if (ssl.EVP_CipherUpdate(context.get(), out.data(), &written, input.data(),
                             static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // The last block comes out here, after what the update wrote. When deciphering, this step also
    // checks and strips the padding, and malformed padding makes it fail.
    if (ssl.EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// "=" is left out on purpose, so padding found anywhere but at the end of a text is refused.
bool isBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::string hexString(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The high half of the byte goes first, so 0x1f gives "1f".
        out.push_back(digits[bytes.data()[i] >> 4]);
        out.push_back(digits[bytes.data()[i] & 0xF]);
    }
    return out;
}

Bytes md5(ByteView data) {
    return digest(G_CHECKSUM_MD5, data);
}
Bytes sha1(ByteView data) {
    return digest(G_CHECKSUM_SHA1, data);
}
std::string md5Hex(ByteView data) {
    return hexString(md5(data));
}
std::string sha1Hex(ByteView data) {
    return hexString(sha1(data));
}

Bytes hmacSHA1(ByteView key, ByteView data) {
    std::unique_ptr<GHmac, decltype(&g_hmac_unref)> hmac(g_hmac_new(G_CHECKSUM_SHA1, key.data(), key.size()),
                                                         &g_hmac_unref);
    if (!hmac)
        return {};
    g_hmac_update(hmac.get(), data.data(), static_cast<gssize>(data.size()));
    Bytes out(static_cast<std::size_t>(g_checksum_type_get_length(G_CHECKSUM_SHA1)));
    gsize length = out.size();
    g_hmac_get_digest(hmac.get(), out.data(), &length);
    out.resize(length);
    return out;
}

// The result is the cipher text alone: the IV is not put in front, so the caller has to keep it
// for deciphering.
std::optional<Bytes> aes256CBCEncrypt(ByteView key, ByteView iv, ByteView plain) {
    return aes256CBC(true, key, iv, plain);
}

std::optional<Bytes> aes256CBCDecrypt(ByteView key, ByteView iv, ByteView cipher) {
    return aes256CBC(false, key, iv, cipher);
}

std::string base64Encode(ByteView data) {
    return fnd::base64Encode(data.data(), data.size());
}

std::optional<Bytes> base64Decode(std::string_view text) {
    // Stricter than the property-list reader: whole padded groups of the alphabet and nothing else.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // "QUI=" has one padding character and "QQ==" two; the loop below then tests three and two
    // digits. In "====" two count as padding and the first one fails the digit test.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Digit(text[i]))
            return std::nullopt;
    return fnd::base64Decode(text);
}

} // namespace crypto
