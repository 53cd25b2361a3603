// HTTP transfers driven by a run loop: every callback arrives on that loop's thread. Plain requests to an IP
// address go out on sockets of their own (PlainHTTP.h); the rest, https first, on libcurl.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace net {

// Failure codes, numbered as the application's callers expect of the platform (-1009: no connection).
enum ErrorCode : int {
    ErrorUnknown = -1,
    ErrorCancelled = -999,
    ErrorBadURL = -1000,
    ErrorTimedOut = -1001,
    ErrorUnsupportedURL = -1002,
    ErrorCannotFindHost = -1003,
    ErrorCannotConnectToHost = -1004,
    ErrorNetworkConnectionLost = -1005,
    ErrorTooManyRedirects = -1007,
    ErrorNotConnectedToInternet = -1009,
    ErrorBadServerResponse = -1011,
    ErrorCannotDecodeContentData = -1016,
    ErrorSecureConnectionRequired = -1022, // a redirect from https to http
    ErrorDataLengthExceedsMaximum = -1103,
    ErrorSecureConnectionFailed = -1200,
    ErrorServerCertificateUntrusted = -1202,
};

struct Error {
    int code = ErrorUnknown;
    std::string message;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest bodies, once decoded, that the kinds of answers can be.
inline constexpr int64_t kMaximumAnswerSize = int64_t(8) << 20; // a JSON answer, a page
inline constexpr int64_t kMaximumImageSize = int64_t(32) << 20;

// Value of the first header of that name, compared without case.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);
// Replaces every header of that name (compared without case) by one with `value`.
void setHeader(Headers& headers, std::string_view name, std::string value);

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // Seconds without any progress (connecting, sending or receiving) after which the transfer fails with
    // ErrorTimedOut. Measured on the run loop's clock.
    double timeout = 60;
    // The slowest transfer accepted: fewer than this many bytes a second, sent and received, over any
    // `timeout` seconds fail it with ErrorTimedOut, so that a server sending a byte now and then cannot hold
    // it for ever. 0: no floor.
    double minimumBytesPerSecond = 1024;
    // The largest body accepted once decoded: a longer one fails with ErrorDataLengthExceedsMaximum as soon
    // as it passes the limit (also when compression hid its size). 0: no limit.
    int64_t maximumBodySize = kMaximumAnswerSize;
};

// The certificate authorities TLS peers are checked against: a PEM file, or empty for the system's own.
// For private deployments and for tests that serve TLS on loopback.
void setCertificateAuthorityFile(std::string path);

struct Response {
    int64_t statusCode = 0;
    int64_t expectedContentLength = -1; // -1 when the answer announces no length
    Headers headers;
    std::string url; // after redirects
};

struct TransferCallbacks {
    // Once the headers of the final answer have arrived (not for interim or followed redirect answers).
    std::function<void(const Response&)> response;
    // Each chunk of the body, decoded when the answer was compressed.
    std::function<void(std::string_view chunk)> data;
    // Upload progress of the request body: bytes sent so far and in all.
    std::function<void(int64_t sent, int64_t total)> uploadProgress;
    // Last call: nothing for success, else the failure. Not called after cancel().
    std::function<void(const std::optional<Error>& error)> completion;
};

// One running request. TLS peers and host names are always verified; only http and https are fetched, and a
// redirect never leads from https to http.
class Transfer {
public:
    // Starts at once on `loop` (the main run loop when null). The transfer keeps itself alive until it
    // completes or is cancelled.
    static std::shared_ptr<Transfer> start(Request request, TransferCallbacks callbacks,
                                           fnd::RunLoop* loop = nullptr);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Stops the transfer; no callback follows, even one already due. Safe from inside a callback.
    void cancel();
    bool isRunning() const;
    const Request& request() const;

    struct Impl;

private:
    explicit Transfer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace net
