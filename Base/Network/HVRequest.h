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
    const std::string& URL() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }
    const std::string& HTTPMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }
    const std::optional<std::string>& HTTPBody() const { return m_body; }
    void setHTTPBody(std::optional<std::string> body) { m_body = std::move(body); }
    // A body stream replaces the body built from the values; finalisation leaves it alone.
    bool hasHTTPBodyStream() const { return m_hasBodyStream; }
    void setHasHTTPBodyStream(bool stream) { m_hasBodyStream = stream; }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // The largest answer accepted once decoded (a small answer unless set); a longer one fails the call.
    std::int64_t maximumBodySize() const { return m_maximumBodySize; }
    void setMaximumBodySize(std::int64_t bytes) { m_maximumBodySize = bytes; }
    HVRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(HVRequestCachePolicy policy) { m_cachePolicy = policy; }
    // Header fields, names compared without case.
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    void setValue(std::string value, std::string_view field);

    // Values by key: stored percent-escaped, written into the query or the body when finalised.
    const StringMap& getValues() const { return m_getValues; }
    const StringMap& postValues() const { return m_postValues; }
    const StringMap& postData() const { return m_postData; }
    bool multipartPOST() const { return m_multipartPOST; }
    void setMultipartPOST(bool multipart) { m_multipartPOST = multipart; }

    // request[key] = value: a form value under POST, PUT, PATCH and DELETE, a query value under GET, dropped
    // under any other method. A null value (or key) is ignored; a number gives its decimal text.
    void setObject(const fnd::Value& value, std::string_view key);
    class Subscript {
    public:
        Subscript(HVRequest& request, std::string key) : m_request(request), m_key(std::move(key)) {}
        Subscript& operator=(const fnd::Value& value) {
            m_request.setObject(value, m_key);
            return *this;
        }

    private:
        HVRequest& m_request;
        std::string m_key;
    };
    Subscript operator[](std::string_view key) { return Subscript(*this, std::string(key)); }
    void setGetValue(const fnd::Value& value, std::string_view key);
    void setPostValue(const fnd::Value& value, std::string_view key);
    // A file part of a multipart body, bytes and key unchanged.
    void setPostData(std::optional<std::string> bytes, std::string_view key);

    void setCommonParametersAndHeadersWithVersion(unsigned version);
    // Writes the values into URL and body. Only the first call changes anything.
    void finalizeRequest();
    bool isFinalized() const { return m_finalized; }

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

private:
    static HVRequest serverRequest(const std::string& server, const std::string& path, const char* method,
                                   HVRequestCachePolicy cachePolicy, unsigned version);

    std::string m_url;
    std::string m_method = "GET";
    std::optional<std::string> m_body;
    bool m_hasBodyStream = false;
    double m_timeoutInterval = 60;
    std::int64_t m_maximumBodySize = net::kMaximumAnswerSize;
    HVRequestCachePolicy m_cachePolicy = HVRequestCachePolicy::UseProtocolCachePolicy;
    std::vector<std::pair<std::string, std::string>> m_headers;
    StringMap m_getValues;
    StringMap m_postValues;
    StringMap m_postData;
    bool m_multipartPOST = false;
    bool m_finalized = false;
};

// Redacts the values of secret keys (passwords, tokens, keys) in a URL's query, a form body or the text
// parts of a multipart body, and shortens the result to `limit` bytes.
std::string HVRedactedRequestText(std::string_view text, std::size_t limit = 2048);
// Redacts the values of the secret members ("access_token": "...") of JSON text, whether the text is JSON
// or quotes it inside a message; the rest stays as it is.
std::string HVRedactedJSONText(std::string_view text);
