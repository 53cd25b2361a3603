// One request of a network engine: its address, method, parameters, headers and file parts, its handlers,
// and its answer once it has run. Without file parts the parameters travel URL-encoded (in the query for
// GET, HEAD and DELETE, else in the body); with them the body is multipart form data.
#pragma once

#include "Platform/Net/HTTP.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace net {

// Parameters by name; a later value under a name replaces the earlier one.
using Parameters = std::map<std::string, std::string>;

// A file part that cannot be read fails the operation with this code.
inline constexpr int ErrorFileDoesNotExist = -1100;

class NetworkOperation : public std::enable_shared_from_this<NetworkOperation> {
public:
    using SuccessHandler = std::function<void(NetworkOperation&)>;
    // A network failure (its net::ErrorCode), or an answer with an error status (the status as the code).
    using FailureHandler = std::function<void(NetworkOperation&, const Error&)>;

    NetworkOperation(std::string url, Parameters parameters, std::string method);
    ~NetworkOperation();
    NetworkOperation(const NetworkOperation&) = delete;
    NetworkOperation& operator=(const NetworkOperation&) = delete;

    // The address as requested: with the query of the parameters for GET, HEAD and DELETE.
    std::string url() const;
    const std::string& method() const { return method_; }
    const Parameters& parameters() const { return parameters_; }
    const Headers& headers() const { return headers_; }
    // Replaces every header of that name.
    void setHeader(std::string name, std::string value);
    void addHeaders(const Headers& headers);

    // A file part: the file at `path` (read when the operation starts), named by `key`, with the file's
    // own name and the content type.
    void addFile(std::string path, std::string key, std::string contentType = "application/octet-stream");
    // A part of bytes already in memory.
    void addData(std::string bytes, std::string key, std::string contentType, std::string fileName);
    bool hasParts() const { return !parts_.empty(); }
    // A body of the caller's own (an XML document, say) in place of the parameters' form, sent with
    // "<contentType>; charset=utf-8". The producer runs when the request is made.
    void setCustomBody(std::function<std::string()> producer, std::string contentType);
    bool hasCustomBody() const { return static_cast<bool>(bodyProducer_); }

    // The upload's progress, from 0 to 1, on the engine's run loop.
    void onUploadProgressChanged(std::function<void(double fraction)> handler);
    // One of the two runs once, on the engine's run loop; nothing runs after cancel().
    void addCompletionHandler(SuccessHandler success, FailureHandler failure);

    // Multipart boundaries; tests fix them (an empty function restores random ones).
    static void setBoundaryGenerator(std::function<std::string()> generator);
    // The request as it goes out (the file parts read now); nothing when a file part cannot be read.
    std::optional<Request> makeRequest(Error* error = nullptr) const;

    // Stops the operation, queued or running; its handlers are dropped.
    void cancel();
    bool isCancelled() const { return state_ == State::Cancelled; }
    bool isExecuting() const { return state_ == State::Executing; }
    bool isFinished() const { return state_ == State::Finished || state_ == State::Cancelled; }

    // The answer.
    const std::optional<Response>& response() const { return response_; }
    std::int64_t HTTPStatusCode() const { return response_ ? response_->statusCode : 0; }
    const std::string& responseData() const { return responseData_; }

    // Starts the transfer on the loop; `finished` runs once it has ended (not after a cancel), before the
    // handlers. For the engine.
    void start(fnd::RunLoop* loop, std::function<void()> finished);
    // Told when the operation is cancelled, queued or running. For the engine.
    void setCancelObserver(std::function<void(NetworkOperation&)> observer) {
        cancelObserver_ = std::move(observer);
    }

private:
    enum class State { Ready, Executing, Finished, Cancelled };
    struct Part {
        std::string key, path, bytes, contentType, fileName;
        bool inMemory = false;
    };
    bool parametersInQuery() const;
    std::string encodedParameters() const;
    void complete(const std::optional<Error>& error);

    std::string url_;
    Parameters parameters_;
    std::string method_;
    Headers headers_;
    std::vector<Part> parts_;
    std::function<std::string()> bodyProducer_;
    std::string bodyContentType_;
    std::function<void(double)> progress_;
    std::vector<std::pair<SuccessHandler, FailureHandler>> handlers_;
    std::function<void()> finished_;
    std::function<void(NetworkOperation&)> cancelObserver_;
    State state_ = State::Ready;
    std::shared_ptr<Transfer> transfer_;
    std::optional<Response> response_;
    std::string responseData_;
};

// Percent escapes for a query or form: everything but ASCII letters, digits and "-._~".
std::string formEscape(std::string_view text);
// "a=b&c=d" of the parameters, escaped, in name order.
std::string formEncode(const Parameters& parameters);

} // namespace net
