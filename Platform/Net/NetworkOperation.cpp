/*
 * Turns an address, parameters and parts into an HTTP request, runs it as a Transfer and passes
 * the gathered answer to the handlers. start() takes a Ready operation to Executing and builds the
 * request with makeRequest(); the transfer's callbacks fill response_ and responseData_, and
 * complete() or cancel() ends it. Those callbacks hold the operation weakly, so whoever starts it
 * has to keep it alive until it ends. Headers, parts and a custom body must be set before start(),
 * because the request is built there once. The boundary generator is shared by all operations and
 * guarded by a mutex.
 */
#include "Platform/Net/NetworkOperation.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/Multipart.h"

#include <filesystem>
#include <mutex>

namespace net {

namespace {

std::mutex& boundaryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::string()>& boundaryGenerator() {
    static std::function<std::string()> generator;
    return generator;
}

std::string makeBoundary() {
    // The lock is held while the generator runs, so a generator must not call
    // setBoundaryGenerator() itself.
    std::lock_guard lock(boundaryMutex());
    return boundaryGenerator() ? boundaryGenerator()() : multipart::generateBoundary();
}

} // namespace

std::string formEscape(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are read as unsigned so that the shift below gives an index from 0 to 15 for bytes
    // past ASCII too. A space becomes "%20", not "+", and the UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string formEncode(const Parameters& parameters) {
    std::string out;
    for (const auto& [name, value] : parameters) {
        // Even an empty name and value add "=", so `out` is empty only before the first pair.
        if (!out.empty())
            out += '&';
        out += formEscape(name);
        out += '=';
        out += formEscape(value);
    }
    return out;
}

NetworkOperation::NetworkOperation(std::string url, Parameters parameters, std::string method)
    : url_(std::move(url)), parameters_(std::move(parameters)), method_(std::move(method)) {}

// No handler runs from here: the transfer's callbacks find their weak pointer expired. cancel()
// would not do, as it needs shared_from_this().
NetworkOperation::~NetworkOperation() {
    if (transfer_)
        transfer_->cancel();
}

// The comparison is exact, so "get" in lower case has its parameters sent in the body.
bool NetworkOperation::parametersInQuery() const {
    return method_ == "GET" || method_ == "HEAD" || method_ == "DELETE";
}

std::string NetworkOperation::url() const {
    if (!parametersInQuery() || parameters_.empty())
        return url_;
    // An address that already has a query is extended: "/p?x=1" with a=2 gives "/p?x=1&a=2".
    return url_ + (url_.find('?') == std::string::npos ? "?" : "&") + formEncode(parameters_);
}

void NetworkOperation::setHeader(std::string name, std::string value) {
    net::setHeader(headers_, name, std::move(value));
}

void NetworkOperation::addHeaders(const Headers& headers) {
    for (const auto& [name, value] : headers)
        setHeader(name, value);
}

void NetworkOperation::addFile(std::string path, std::string key, std::string contentType) {
    // Taken before `path` is moved from below; "/tmp/a.png" gives "a.png".
    std::string fileName = std::filesystem::path(path).filename().string();
    parts_.push_back(
        {std::move(key), std::move(path), {}, std::move(contentType), std::move(fileName), false});
}

void NetworkOperation::addData(std::string bytes, std::string key, std::string contentType,
                               std::string fileName) {
    parts_.push_back(
        {std::move(key), {}, std::move(bytes), std::move(contentType), std::move(fileName), true});
}

void NetworkOperation::setCustomBody(std::function<std::string()> producer, std::string contentType) {
    bodyProducer_ = std::move(producer);
    bodyContentType_ = std::move(contentType);
}

void NetworkOperation::onUploadProgressChanged(std::function<void(double)> handler) {
    progress_ = std::move(handler);
}

void NetworkOperation::addCompletionHandler(SuccessHandler success, FailureHandler failure) {
    handlers_.emplace_back(std::move(success), std::move(failure));
}

void NetworkOperation::setBoundaryGenerator(std::function<std::string()> generator) {
    std::lock_guard lock(boundaryMutex());
    boundaryGenerator() = std::move(generator);
}

// File and data parts win over a custom body, and a custom body wins over the form. The headers
// are changed on the request's copy, so headers_ stays as the caller left it and the request can
// be made again.
std::optional<Request> NetworkOperation::makeRequest(Error* error) const {
    Request request;
    request.method = method_;
    request.url = url();
    request.headers = headers_;
    if (bodyProducer_ && parts_.empty()) {
        request.body = bodyProducer_();
        net::setHeader(request.headers, "Content-Type", bodyContentType_ + "; charset=utf-8");
        return request;
    }
    if (parametersInQuery() && parts_.empty())
        return request;
    if (parts_.empty()) {
        request.body = formEncode(parameters_);
        net::setHeader(request.headers, "Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        return request;
    }
    // One boundary serves every part, the epilogue and the Content-Type header; the server could
    // not split the body if they differed.
    std::string boundary = makeBoundary();
    for (const auto& [name, value] : parameters_)
        request.body += multipart::textPart(boundary, name, value);
    for (const Part& part : parts_) {
        std::optional<std::string> bytes = part.inMemory ? part.bytes : fnd::readFile(part.path);
        // One unreadable file gives up the whole request, so no body goes out with a part left
        // out.
        if (!bytes) {
            if (error)
                *error = {ErrorFileDoesNotExist, "The file " + part.fileName + " cannot be read."};
            return std::nullopt;
        }
        request.body += multipart::filePart(boundary, part.key, part.fileName, part.contentType, *bytes);
    }
    request.body += multipart::epilogue(boundary);
    net::setHeader(request.headers, "Content-Type", multipart::contentType(boundary));
    return request;
}

void NetworkOperation::start(fnd::RunLoop* loop, std::function<void()> finished) {
    // An operation runs at most once: a second start, or one after cancel(), returns without
    // calling `finished`.
    if (state_ != State::Ready)
        return;
    state_ = State::Executing;
    finished_ = std::move(finished);
    Error error;
    auto request = makeRequest(&error);
    if (!request) {
        // Still asynchronous, as a transfer's failure would be.
        std::weak_ptr<NetworkOperation> weak = weak_from_this();
        (loop ? *loop : fnd::RunLoop::main()).post([weak, error] {
            // A cancel() made before the loop gets here leaves the state Cancelled, and then
            // nothing is reported.
            if (auto self = weak.lock(); self && self->isExecuting())
                self->complete(error);
        });
        return;
    }
    std::weak_ptr<NetworkOperation> weak = weak_from_this();
    TransferCallbacks callbacks;
    callbacks.response = [weak](const Response& response) {
        if (auto self = weak.lock())
            self->response_ = response;
    };
    callbacks.data = [weak](std::string_view chunk) {
        if (auto self = weak.lock())
            self->responseData_.append(chunk);
    };
    callbacks.uploadProgress = [weak](int64_t sent, int64_t total) {
        auto self = weak.lock();
        // An unknown or zero total reports nothing, which also keeps the division defined; 50 of
        // 200 gives 0.25.
        if (self && self->progress_ && total > 0)
            self->progress_(std::min(1.0, double(sent) / double(total)));
    };
    callbacks.completion = [weak](const std::optional<Error>& failure) {
        if (auto self = weak.lock())
            self->complete(failure);
    };
    transfer_ = Transfer::start(std::move(*request), std::move(callbacks), loop);
}

void NetworkOperation::complete(const std::optional<Error>& failure) {
    // `finished` may drop the last outside reference, and the handlers still need the operation
    // after that.
    auto keep = shared_from_this();
    state_ = State::Finished;
    transfer_.reset();
    if (auto finished = std::exchange(finished_, {}))
        finished();
    std::optional<Error> error = failure;
    // With no network failure, a 404 becomes an error with code 404. Without a response the status
    // is 0, which is no error by itself.
    if (!error && HTTPStatusCode() >= 400)
        error = Error{static_cast<int>(HTTPStatusCode()),
                      "The server answered with status " + std::to_string(HTTPStatusCode()) + "."};
    // The handlers are moved out first, so one that adds another does not change the list being
    // walked. One that calls cancel() has no effect on the rest, as the state is already Finished.
    auto handlers = std::exchange(handlers_, {});
    progress_ = {};
    for (auto& [success, failed] : handlers) {
        if (!error && success)
            success(*this);
        else if (error && failed)
            failed(*this, *error);
    }
}

void NetworkOperation::cancel() {
    if (isFinished())
        return;
    auto keep = shared_from_this();
    state_ = State::Cancelled;
    // transfer_ is emptied before the call, so a nested cancel() or the destructor cannot cancel
    // the same transfer twice.
    if (auto transfer = std::exchange(transfer_, nullptr))
        transfer->cancel();
    handlers_.clear();
    progress_ = {};
    finished_ = {};
    // The observer hears last, when the state is Cancelled and the handlers are gone. `keep` holds
    // the operation if the observer lets go of it.
    if (auto observer = std::exchange(cancelObserver_, {}))
        observer(*this);
}

} // namespace net
