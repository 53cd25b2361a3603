// Digests, HMAC, AES-256-CBC and Base64 over byte strings, on OpenSSL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

using Bytes = std::vector<std::uint8_t>;

// A read-only view of bytes that both texts and byte vectors convert to.
class ByteView {
public:
    ByteView(std::string_view text)
        : data_(reinterpret_cast<const std::uint8_t*>(text.data())), size_(text.size()) {}
    ByteView(const char* text) : ByteView(std::string_view(text)) {}
    ByteView(const std::string& text) : ByteView(std::string_view(text)) {}
    ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Lower-case hexadecimal, two digits a byte.
std::string hexString(ByteView bytes);

Bytes md5(ByteView data);
Bytes sha1(ByteView data);
std::string md5Hex(ByteView data);
std::string sha1Hex(ByteView data);
Bytes hmacSHA1(ByteView key, ByteView data);

// AES-256 in CBC mode with PKCS#7 padding. The key must be 32 bytes and the IV 16; a wrong size, a damaged
// cipher text or a wrong key (bad padding) gives nothing.
std::optional<Bytes> aes256CBCEncrypt(ByteView key, ByteView iv, ByteView plain);
std::optional<Bytes> aes256CBCDecrypt(ByteView key, ByteView iv, ByteView cipher);

// Standard alphabet with "=" padding, no line breaks.
std::string base64Encode(ByteView data);
// Strict: anything but whole padded groups of the standard alphabet (white space included) gives nothing.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace crypto
