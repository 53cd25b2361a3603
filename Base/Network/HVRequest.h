// The one factory of requests to the organiser's servers (API versions 3 and 4), filled by key and finalised.
#pragma once

#include "Platform/Foundation/Forward.h"
#include "Platform/Net/HTTP.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HVAppConfig;
class HVDevice;

enum class HVRequestCachePolicy {
    UseProtocolCachePolicy,
    ReloadIgnoringLocalCacheData,
    ReloadIgnoringLocalAndRemoteCacheData,
    ReturnCacheDataElseLoad,
};

// What requests read from the service locator. The application delegate installs it; until then the
// configuration is HVAppConfig::current(), the device one made on first use, and no event is running.
struct HVRequestEnvironment {
    std::function<std::shared_ptr<HVAppConfig>()> config;
    std::function<std::shared_ptr<HVDevice>()> device;
    // The event id of the running event manager, when it has one.
    std::function<std::optional<std::int64_t>()> runningEventId;

    static void set(HVRequestEnvironment environment);
    static HVRequestEnvironment current();
};

class HVRequest {
public:
    using StringMap = std::map<std::string, std::string>;

    HVRequest() = default;

    // Factories; each request times out after 60 seconds without progress.
    static HVRequest requestWithURL(std::string url);
    static HVRequest postRequestOnServer(const std::string& server, const std::string& path,
                                         HVRequestCachePolicy cachePolicy, unsigned version);
    static HVRequest postRequest(const std::string& path, HVRequestCachePolicy cachePolicy, unsigned version);
    static HVRequest postRequest(const std::string& path, HVRequestCachePolicy cachePolicy);
    static HVRequest getRequest(const std::string& path, HVRequestCachePolicy cachePolicy, unsigned version);
    static HVRequest webRequest(const std::string& path, HVRequestCachePolicy cachePolicy);

    // The URL request itself.
    const std::string& URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    const std::optional<std::string>& HTTPBody() const { return body_; }
    void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }
    // A body stream replaces the body built from the values; finalisation leaves it alone.
    bool hasHTTPBodyStream() const { return hasBodyStream_; }
    void setHasHTTPBodyStream(bool stream) { hasBodyStream_ = stream; }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    // The largest answer accepted once decoded (a small answer unless set); a longer one fails the call.
    std::int64_t maximumBodySize() const { return maximumBodySize_; }
    void setMaximumBodySize(std::int64_t bytes) { maximumBodySize_ = bytes; }
    HVRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(HVRequestCachePolicy policy) { cachePolicy_ = policy; }
    // Header fields, names compared without case.
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    void setValue(std::string value, std::string_view field);

    // Values by key: stored percent-escaped, written into the query or the body when finalised.
    const StringMap& getValues() const { return getValues_; }
    const StringMap& postValues() const { return postValues_; }
    const StringMap& postData() const { return postData_; }
    bool multipartPOST() const { return multipartPOST_; }
    void setMultipartPOST(bool multipart) { multipartPOST_ = multipart; }

    // request[key] = value: a form value under POST, PUT, PATCH and DELETE, a query value under GET, dropped
    // under any other method. A null value (or key) is ignored; a number gives its decimal text.
    void setObject(const fnd::Value& value, std::string_view key);
    class Subscript {
    public:
        Subscript(HVRequest& request, std::string key) : request_(request), key_(std::move(key)) {}
        Subscript& operator=(const fnd::Value& value) {
            request_.setObject(value, key_);
            return *this;
        }

    private:
        HVRequest& request_;
        std::string key_;
    };
    Subscript operator[](std::string_view key) { return Subscript(*this, std::string(key)); }
    void setGetValue(const fnd::Value& value, std::string_view key);
    void setPostValue(const fnd::Value& value, std::string_view key);
    // A file part of a multipart body, bytes and key unchanged.
    void setPostData(std::optional<std::string> bytes, std::string_view key);

    void setCommonParametersAndHeadersWithVersion(unsigned version);
    // Writes the values into URL and body. Only the first call changes anything.
    void finalizeRequest();
    bool isFinalized() const { return finalized_; }

    HVRequest copy() const { return *this; }

    // Multipart pieces.
    static std::string generateBoundaryString();
    // Tests make boundaries predictable; an empty function restores random ones.
    static void setBoundaryGenerator(std::function<std::string()> generator);
    static std::optional<std::string> postDataForValue(const std::optional<std::string>& value,
                                                       const std::optional<std::string>& key,
                                                       const std::optional<std::string>& boundary);
    static std::optional<std::string> postDataForData(const std::optional<std::string>& data,
                                                      const std::optional<std::string>& key,
                                                      const std::optional<std::string>& boundary);
    static std::optional<std::string>
    postDataEpilogueWithBoundary(const std::optional<std::string>& boundary);
    std::optional<std::string> postDataWithBoundary(const std::optional<std::string>& boundary) const;

    // Reports this failed request to the server ("error/mail") and returns at once. Passwords, tokens and
    // keys are redacted and long texts shortened before they leave the device or reach the log.
    void sendError(const std::string& error) const;
    // The same, also redacting the values of the fields of these names (a form's secure fields, whatever
    // they are called).
    void sendError(const std::string& error, const std::vector<std::string>& secretKeys) const;

private:
    static HVRequest serverRequest(const std::string& server, const std::string& path, const char* method,
                                   HVRequestCachePolicy cachePolicy, unsigned version);

    std::string url_;
    std::string method_ = "GET";
    std::optional<std::string> body_;
    bool hasBodyStream_ = false;
    double timeoutInterval_ = 60;
    std::int64_t maximumBodySize_ = net::kMaximumAnswerSize;
    HVRequestCachePolicy cachePolicy_ = HVRequestCachePolicy::UseProtocolCachePolicy;
    std::vector<std::pair<std::string, std::string>> headers_;
    StringMap getValues_;
    StringMap postValues_;
    StringMap postData_;
    bool multipartPOST_ = false;
    bool finalized_ = false;
};

// Redacts the values of secret keys (passwords, tokens, keys) in a URL's query, a form body or the text
// parts of a multipart body, and shortens the result to `limit` bytes.
std::string HVRedactedRequestText(std::string_view text, std::size_t limit = 2048);
// The same, the fields of these names counting as secret as well.
std::string HVRedactedRequestText(std::string_view text, const std::vector<std::string>& secretKeys,
                                  std::size_t limit = 2048);
// Redacts the values of the secret members ("access_token": "...") of JSON text, whether the text is JSON
// or quotes it inside a message; the rest stays as it is.
std::string HVRedactedJSONText(std::string_view text);
