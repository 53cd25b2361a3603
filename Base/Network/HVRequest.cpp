/*
 * Builds the requests sent to the server and masks secret values in request text. A factory picks
 * the server and address form by protocol version, then adds the common parameters and headers
 * from the current HVRequestEnvironment. Values gather in separate tables for the query, the form
 * and binary parts until finalizeRequest() turns them into the final address and body, so they
 * must be set before it. The redaction functions at the end work on plain text and share one test
 * for secret key names.
 */
#include "Base/Network/HVRequest.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Core/StringHelpers.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Net/HTTP.h"
#include "Platform/Net/Multipart.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Guards the stored environment, which set() replaces and current() copies.
std::mutex environmentMutex;

HVRequestEnvironment& environmentStorage() {
    static HVRequestEnvironment environment;
    return environment;
}

// Created on first use and then shared, so that requests without an installed device provider all
// see the same object.
std::shared_ptr<HVDevice> defaultDevice() {
    static std::shared_ptr<HVDevice> device = std::make_shared<HVDevice>();
    return device;
}

// While this is empty, generateBoundaryString() falls back on the multipart library's generator;
// an installed function makes bodies predictable.
std::function<std::string()>& boundaryGenerator() {
    static std::function<std::string()> generator;
    return generator;
}

// Decides whether setObject() files a value under the form or the query, and whether
// finalizeRequest() builds a body. The comparison is exact, so method names must be in upper case.
bool takesBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// The text a value is sent as: true becomes "1", 42 becomes "42" and 0.5 becomes "0.5". Null gives
// nothing, and the setters then leave the key out; arrays and objects fall back on their
// description.
std::optional<std::string> textOf(const fnd::Value& value) {
    switch (value.type()) {
    case fnd::Value::Type::Null:
        return std::nullopt;
    case fnd::Value::Type::Text:
        return std::string(value.asText());
    case fnd::Value::Type::Bool:
        return value.asBool() ? "1" : "0";
    case fnd::Value::Type::Integer:
        return std::to_string(value.asInt());
    case fnd::Value::Type::Real:
        return fmt::format("{}", value.asReal());
    default:
        return value.description();
    }
}

// Expects keys and values that are already escaped, as the setters store them, because it adds
// only the separators: a=1 and b=2 give "a=1&b=2".
std::string joinPairs(const HVRequest::StringMap& values) {
    std::string joined;
    for (const auto& [key, value] : values) {
        if (!joined.empty())
            joined += '&';
        joined += key;
        joined += '=';
        joined += value;
    }
    return joined;
}

} // namespace

void HVRequestEnvironment::set(HVRequestEnvironment environment) {
    std::lock_guard lock(environmentMutex);
    environmentStorage() = std::move(environment);
}

HVRequestEnvironment HVRequestEnvironment::current() {
    HVRequestEnvironment environment;
    {
        std::lock_guard lock(environmentMutex);
        // Only the copy happens under the lock. The defaults below go into that copy, so the
        // stored environment keeps its gaps, and callers run the providers without holding the
        // mutex.
        environment = environmentStorage();
    }
    if (!environment.config)
        environment.config = [] { return HVAppConfig::current(); };
    if (!environment.device)
        environment.device = [] { return defaultDevice(); };
    // Reports no running event, which makes the common parameters fall back on the event of the
    // configuration.
    if (!environment.runningEventId)
        environment.runningEventId = [] { return std::optional<std::int64_t>(); };
    return environment;
}

// ---- factories ----

HVRequest HVRequest::requestWithURL(std::string url) {
    // Takes the address as it is and, unlike the server factories, adds no common parameters or
    // headers.
    HVRequest request;
    request.url_ = std::move(url);
    request.cachePolicy_ = HVRequestCachePolicy::ReturnCacheDataElseLoad;
    return request;
}

HVRequest HVRequest::serverRequest(const std::string& server, const std::string& path, const char* method,
                                   HVRequestCachePolicy cachePolicy, unsigned version) {
    HVRequest request;
    // For the path "a/b", version 3 gives "<server>/api/a/b" and version 4 gives "<server>/a/b".
    request.url_ =
        version <= 3 ? fmt::format("{}/api/{}", server, path) : fmt::format("{}/{}", server, path);
    // Must precede the common parameters, because setObject() chooses between query and form by
    // the method.
    request.method_ = method;
    request.cachePolicy_ = cachePolicy;
    request.setCommonParametersAndHeadersWithVersion(version);
    return request;
}

HVRequest HVRequest::postRequestOnServer(const std::string& server, const std::string& path,
                                         HVRequestCachePolicy cachePolicy, unsigned version) {
    return serverRequest(server, path, "POST", cachePolicy, version);
}

static std::string serverForVersion(unsigned version) {
    auto config = HVRequestEnvironment::current().config();
    // Without a configuration, or without an address in it, the server part is empty and the
    // request's address starts with a slash.
    if (!config)
        return {};
    return (version <= 3 ? config->serverAddress3() : config->serverAddress4()).value_or("");
}

HVRequest HVRequest::postRequest(const std::string& path, HVRequestCachePolicy cachePolicy,
                                 unsigned version) {
    return serverRequest(serverForVersion(version), path, "POST", cachePolicy, version);
}

HVRequest HVRequest::postRequest(const std::string& path, HVRequestCachePolicy cachePolicy) {
    return postRequest(path, cachePolicy, 3);
}

HVRequest HVRequest::getRequest(const std::string& path, HVRequestCachePolicy cachePolicy, unsigned version) {
    return serverRequest(serverForVersion(version), path, "GET", cachePolicy, version);
}

HVRequest HVRequest::webRequest(const std::string& path, HVRequestCachePolicy cachePolicy) {
    HVRequest request;
    request.url_ = fmt::format("{}/webview/{}", serverForVersion(3), path);
    request.cachePolicy_ = cachePolicy;
    request.setCommonParametersAndHeadersWithVersion(3);
    return request;
}

// ---- headers and values ----

std::optional<std::string> HVRequest::valueForHTTPHeaderField(std::string_view field) const {
    return net::findHeader(headers_, field);
}

void HVRequest::setValue(std::string value, std::string_view field) {
    net::setHeader(headers_, field, std::move(value));
}

void HVRequest::setObject(const fnd::Value& value, std::string_view key) {
    // A method that is neither GET nor one with a body, such as HEAD, drops the value silently.
    if (takesBody(method_))
        setPostValue(value, key);
    else if (method_ == "GET")
        setGetValue(value, key);
}

void HVRequest::setGetValue(const fnd::Value& value, std::string_view key) {
    // Escaped here, once, so that joinPairs() can use the text unchanged. Setting a key again
    // replaces its value, which is why adding the common parameters twice does not repeat them.
    if (auto text = textOf(value))
        getValues_[escapeString(key)] = escapeString(*text);
}

void HVRequest::setPostValue(const fnd::Value& value, std::string_view key) {
    if (auto text = textOf(value))
        postValues_[escapeString(key)] = escapeString(*text);
}

void HVRequest::setPostData(std::optional<std::string> bytes, std::string_view key) {
    // A single binary value is enough to make finalizeRequest() build a multipart body instead of
    // a form.
    if (bytes)
        postData_[std::string(key)] = std::move(*bytes);
}

// The parameters go through setObject() and so end up in the query of a GET and in the body of a
// POST. Whatever the environment cannot supply, be it device, configuration or event, is left out.
void HVRequest::setCommonParametersAndHeadersWithVersion(unsigned version) {
    auto environment = HVRequestEnvironment::current();
    auto device = environment.device();
    auto config = environment.config();
    if (device) {
        setObject(device->identifier(), "idPhone");
        setObject(device->model(), "model");
        setObject(device->language(), "lang");
        setObject(device->country(), "country");
        setObject(device->systemVersion(), "OSVersion");
        setObject(device->screenSize(), "screen");
    }
    if (config && config->version())
        setObject(*config->version(), "appVersion");
    // The server's protocol names the platform family and maker with these fixed texts.
    setObject("ios", "OS");
    setObject(fnd::TimeZone::current().name(), "timezone");
    if (version > 3) {
        setObject("Apple", "brand");
        setObject("mobile", "type");
    }
    // The running event wins over the one in the configuration; with neither, no event parameter
    // is sent.
    std::optional<std::int64_t> eventId = environment.runningEventId();
    if (!eventId && config)
        eventId = config->eventId();
    // The parameter's name depends on the protocol: event 7 is sent as idEvent=7 up to version 3
    // and as eventId=7 from version 4 on.
    if (eventId)
        setObject(*eventId, version <= 3 ? "idEvent" : "eventId");

    setValue("application/json", "Accept");
    setValue("deflate, gzip", "Accept-Encoding");
    if (config)
        setValue(version <= 3 ? config->apiKey3() : config->apiKey4(), "Api-Key");
}

// ---- finalisation ----

void HVRequest::finalizeRequest() {
    // A second call would append the query again.
    if (finalized_)
        return;
    // Values set after this point no longer reach the address or the body.
    finalized_ = true;
    // The query is added for any method that has query values, and it extends one already in the
    // address: "/x?a=1" with b=2 becomes "/x?a=1&b=2".
    if (!getValues_.empty())
        url_ += (url_.find('?') == std::string::npos ? "?" : "&") + joinPairs(getValues_);
    if (hasBodyStream_ || !takesBody(method_))
        return;
    // Binary data or the multipart flag moves the form values into multipart parts as well; only
    // without both is the body a plain list of pairs.
    if (!postData_.empty() || multipartPOST_) {
        std::string boundary = generateBoundaryString();
        std::string body = *postDataWithBoundary(boundary) + *postDataEpilogueWithBoundary(boundary);
        // Counted from the finished body, epilogue included, so nothing may be added to it
        // afterwards.
        setValue(std::to_string(body.size()), "Content-Length");
        setValue(net::multipart::contentType(boundary), "Content-Type");
        body_ = std::move(body);
    } else if (!postValues_.empty()) {
        body_ = joinPairs(postValues_);
    }
}

std::string HVRequest::generateBoundaryString() {
    if (auto& generator = boundaryGenerator())
        return generator();
    return net::multipart::generateBoundary();
}

void HVRequest::setBoundaryGenerator(std::function<std::string()> generator) {
    boundaryGenerator() = std::move(generator);
}

std::optional<std::string> HVRequest::postDataForValue(const std::optional<std::string>& value,
                                                       const std::optional<std::string>& key,
                                                       const std::optional<std::string>& boundary) {
    // Nothing comes back when any of the three is missing; an empty text still counts as present.
    if (!value || !key || !boundary)
        return std::nullopt;
    return net::multipart::textPart(*boundary, *key, *value);
}

std::optional<std::string> HVRequest::postDataForData(const std::optional<std::string>& data,
                                                      const std::optional<std::string>& key,
                                                      const std::optional<std::string>& boundary) {
    if (!data || !key || !boundary)
        return std::nullopt;
    return net::multipart::filePart(*boundary, "", *key, "application/octet-stream", *data);
}

std::optional<std::string>
HVRequest::postDataEpilogueWithBoundary(const std::optional<std::string>& boundary) {
    if (!boundary)
        return std::nullopt;
    return net::multipart::epilogue(*boundary);
}

std::optional<std::string> HVRequest::postDataWithBoundary(const std::optional<std::string>& boundary) const {
    // The dereferences below rely on this test: given a boundary, a key and a value, both part
    // builders return a part.
    if (!boundary)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t size = 0;
    // Text parts come before binary ones. The sizes are summed on the way, so that the body can be
    // allocated once instead of growing with each large part.
    for (const auto& [key, value] : postValues_)
        size += parts.emplace_back(*postDataForValue(value, key, boundary)).size();
    for (const auto& [key, data] : postData_)
        size += parts.emplace_back(*postDataForData(data, key, boundary)).size();
    std::string body;
    body.reserve(size + boundary->size() + 8);
    for (const auto& part : parts)
        body += part;
    return body;
}

// ---- redaction ----

namespace {

using SecretKeys = std::vector<std::string>;

std::string lowercased(std::string_view text) {
    std::string lowered(text);
    // The lambda takes an unsigned char because tolower() is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lowered;
}

// Secret by its name, or one of the names the caller marked secret (compared without case).
bool isSecretKey(std::string_view key, const SecretKeys& extra = {}) {
    const std::string lowered = lowercased(key);
    // The caller's names must match the whole key, while the built-in words below match anywhere
    // in it. An empty name is ignored.
    for (const auto& name : extra)
        if (!name.empty() && lowercased(name) == lowered)
            return true;
    // Matching a part of the key also catches compounds: "accessToken" and "oldPassword" both
    // count as secret.
    for (const char* secret :
         {"password", "passwd", "pwd", "token", "secret", "apikey", "api-key", "api_key", "authorization"})
        if (lowered.find(secret) != std::string::npos)
            return true;
    return false;
}

// Decodes %XX so that an escaped key ("pass%77ord") is still recognised.
std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits behind it is copied unchanged, so malformed input
        // neither fails nor loses characters.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Masks the values of secret keys in a query or form and keeps everything else, order and
// separators included: "user=a&token=b" becomes "user=a&token=<redacted>".
std::string redactPairs(std::string_view pairs, const SecretKeys& extra) {
    std::string out;
    size_t start = 0;
    // Ends once start has passed the end of the text. When start equals the size, as after a
    // trailing "&", one last empty pair is handled and adds nothing.
    while (start <= pairs.size()) {
        size_t end = pairs.find('&', start);
        if (end == std::string_view::npos)
            end = pairs.size();
        std::string_view pair = pairs.substr(start, end - start);
        size_t equals = pair.find('=');
        // The key is decoded only for the test; the output keeps it as it was written. A piece
        // without "=" is copied whole.
        if (equals != std::string_view::npos && isSecretKey(unescaped(pair.substr(0, equals)), extra))
            out.append(pair.substr(0, equals + 1)).append("<redacted>");
        else
            out.append(pair);
        if (end < pairs.size())
            out += '&';
        start = end + 1;
    }
    return out;
}

std::string redactMultipart(std::string_view body, const SecretKeys& extra) {
    // Text parts whose name is secret lose their value: the line after the part's empty line.
    std::string out(body);
    static const std::string marker = "Content-Disposition: form-data; name=\"";
    // Changes are made behind the marker just found, so its position stays valid and the search
    // can resume one character further on.
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        size_t nameStart = at + marker.size();
        size_t nameEnd = out.find('"', nameStart);
        if (nameEnd == std::string::npos)
            break;
        if (!isSecretKey(unescaped(std::string_view(out).substr(nameStart, nameEnd - nameStart)), extra))
            continue;
        // Skips any further headers of the part: the value begins after the empty line, four
        // characters on.
        size_t valueStart = out.find("\r\n\r\n", nameEnd);
        if (valueStart == std::string::npos)
            break;
        valueStart += 4;
        size_t valueEnd = out.find("\r\n", valueStart);
        if (valueEnd == std::string::npos)
            valueEnd = out.size();
        out.replace(valueStart, valueEnd - valueStart, "<redacted>");
    }
    return out;
}

} // namespace

namespace {

// The end of the JSON string that opens at `quote`, after its closing quote; npos when it never closes.
size_t endOfJSONString(std::string_view text, size_t quote) {
    for (size_t i = quote + 1; i < text.size(); ++i) {
        // Steps over the character after a backslash, so an escaped quote does not end the string:
        // for "a\"b" with its outer quotes, opening at 0, the result is 6.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// The end of a scalar value (number, true, false, null) that starts at `at`.
size_t endOfJSONScalar(std::string_view text, size_t at) {
    // Stops before the delimiter, which therefore stays in the output: in "12}" the scalar ends at
    // 2.
    size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return end;
}

} // namespace

// Scans for quoted keys instead of parsing, so spacing and order survive and text that is cut
// short or malformed still gets an answer. {"token":12,"a":1} becomes
// {"token":"<redacted>","a":1}: the replacement is a string whatever the type of the value was.
std::string HVRedactedJSONText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Everything before this position has already been copied or replaced; the rest is appended in
    // one piece after the loop.
    size_t done = 0;
    for (size_t quote = text.find('"'); quote != std::string_view::npos;) {
        size_t keyEnd = endOfJSONString(text, quote);
        if (keyEnd == std::string_view::npos)
            break;
        size_t colon = keyEnd;
        while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon])))
            ++colon;
        // A string with no colon after it is a value or an array element, not a key. The search
        // goes on behind it, so quotes inside it are not taken for new strings.
        if (colon >= text.size() || text[colon] != ':' ||
            !isSecretKey(unescaped(text.substr(quote + 1, keyEnd - quote - 2)))) {
            quote = text.find('"', keyEnd);
            continue;
        }
        size_t value = colon + 1;
        while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value])))
            ++value;
        if (value >= text.size() || text[value] == '{' || text[value] == '[') {
            quote = text.find('"', value);
            continue;
        }
        size_t valueEnd = text[value] == '"' ? endOfJSONString(text, value) : endOfJSONScalar(text, value);
        // A secret string that never closes is masked up to the end of the text.
        if (valueEnd == std::string_view::npos)
            valueEnd = text.size();
        out.append(text.substr(done, value - done)).append("\"<redacted>\"");
        done = valueEnd;
        quote = text.find('"', valueEnd);
    }
    out.append(text.substr(std::min(done, text.size())));
    return out;
}

std::string HVRedactedRequestText(std::string_view text, std::size_t limit) {
    return HVRedactedRequestText(text, {}, limit);
}

// Chooses the treatment by the shape of the text: a leading "--" means multipart, an address with
// a query has only its query masked, and text with "=" but no "://" is read as form pairs.
// Anything else passes through unchanged, apart from the limit.
std::string HVRedactedRequestText(std::string_view text, const std::vector<std::string>& secretKeys,
                                  std::size_t limit) {
    std::string redacted;
    if (text.rfind("--", 0) == 0) {
        redacted = redactMultipart(text, secretKeys);
    } else if (size_t question = text.find('?');
               question != std::string_view::npos && text.find("://") != std::string_view::npos) {
        // The fragment is set aside so that it is not taken for the end of the last value; it is
        // put back afterwards.
        size_t fragment = text.find('#', question);
        redacted = std::string(text.substr(0, question + 1)) +
                   redactPairs(text.substr(question + 1, fragment == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : fragment - question - 1),
                               secretKeys);
        if (fragment != std::string_view::npos)
            redacted += text.substr(fragment);
    } else if (text.find('=') != std::string_view::npos && text.find("://") == std::string_view::npos) {
        redacted = redactPairs(text, secretKeys);
    } else {
        redacted = std::string(text);
    }
    // Masking comes before cutting, since a cut could separate a key from its value. The note is
    // added on top of the limit, and its number is the size of the text as given, before masking.
    if (redacted.size() > limit) {
        // Cut on a character boundary.
        size_t cut = limit;
        // UTF-8 continuation bytes have the form 10xxxxxx. When the cut would fall on the second
        // byte of a two-byte character, it moves back by one and the whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(redacted[cut]) & 0xC0) == 0x80)
            --cut;
        redacted = redacted.substr(0, cut) + fmt::format("... ({} bytes)", text.size());
    }
    return redacted;
}
