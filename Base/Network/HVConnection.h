// A call to the organiser's servers: collects the answer, reports progress and calls back one delegate.
#pragma once

#include "Base/Network/HVRequest.h"
#include "Platform/Net/HTTP.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HVConnection;
class HVError;

// Receives the callbacks of connections, on the main thread. The context given at creation tells calls apart.
class HVConnectionDelegate {
public:
    virtual ~HVConnectionDelegate() = default;
    // The whole body has arrived (whatever the HTTP status).
    virtual void connectionDidFinishLoading(HVConnection& connection) = 0;
    // The call failed; whatever arrived before stays in data(), and didFail() is true.
    virtual void connectionDidFailWithError(HVConnection& /*connection*/, const net::Error& /*error*/) {}
    // After each chunk of a body whose length was announced; may exceed 1 (a compressed body).
    virtual void connectionDidLoadRatio(HVConnection& /*connection*/, double /*ratio*/) {}
};

class HVConnection : public std::enable_shared_from_this<HVConnection> {
public:
    // Create and start at once. The connection keeps itself alive while it runs.
    static std::shared_ptr<HVConnection> connectionWithRequest(HVRequest request,
                                                               std::shared_ptr<HVConnectionDelegate> delegate,
                                                               std::any context = {});
    // The designated initialiser: finalises the request, and starts it when asked.
    static std::shared_ptr<HVConnection> connectionWithRequest(HVRequest request,
                                                               std::shared_ptr<HVConnectionDelegate> delegate,
                                                               bool startImmediately, std::any context);
    ~HVConnection();
    HVConnection(const HVConnection&) = delete;
    HVConnection& operator=(const HVConnection&) = delete;

    void start();
    // Stops the call; the delegate hears nothing more.
    void cancel();

    // Decodes the {"error": text} / {"success": text} envelope of a simple answer. Errors are HVError 103
    // (the server's message) or 110 ("err_unknown": no text, no JSON dictionary).
    bool parseResultWithMessage(std::string* message, std::optional<HVError>* error) const;

    const HVRequest& request() const { return request_; }
    const std::string& data() const { return data_; }
    const std::any& context() const { return context_; }
    std::int64_t statusCode() const { return statusCode_; }
    std::int64_t expectedContentLength() const { return expectedContentLength_; }
    std::int64_t loadingActivity() const { return loadingActivity_; }
    bool didFail() const { return failed_; }
    const std::shared_ptr<HVConnectionDelegate>& actualDelegate() const { return delegate_; }

private:
    HVConnection(HVRequest request, std::shared_ptr<HVConnectionDelegate> delegate, std::any context);
    void setLoadingActivity(std::int64_t activity);
    void didReceiveResponse(const net::Response& response);
    void didReceiveData(std::string_view chunk);
    void didComplete(const std::optional<net::Error>& error);

    HVRequest request_;
    std::shared_ptr<HVConnectionDelegate> delegate_;
    std::any context_;
    std::string data_;
    std::int64_t statusCode_ = 0;
    std::int64_t expectedContentLength_ = 0;
    std::int64_t loadingActivity_ = 0;
    bool failed_ = false;
    std::shared_ptr<net::Transfer> transfer_;
    std::shared_ptr<HVConnection> self_; // alive while running
};

// The body as text for a JSON decoder: nothing when it is not UTF-8; "&amp;" in any case becomes "&".
std::optional<std::string> HVDataJSON(std::string_view data);
