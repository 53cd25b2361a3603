/*
 * Carries one HTTP call from a finalised request to a single closing callback, collecting the body
 * on the way, and decodes the simple answers that come back. start() hands the request's fields to
 * a transfer, whose callbacks note status and length, append the chunks and end the run. While it
 * runs the connection owns both itself, through self_, and its delegate; completion or cancel()
 * lets go of them. Error reports travel over the same class, without a delegate.
 */
#include "Base/Network/HVConnection.h"

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Net/NetworkActivity.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

HVConnection::HVConnection(HVRequest request, std::shared_ptr<HVConnectionDelegate> delegate,
                           std::any context)
    : request_(std::move(request)), delegate_(std::move(delegate)), context_(std::move(context)) {}

HVConnection::~HVConnection() {
    if (transfer_)
        transfer_->cancel();
}

std::shared_ptr<HVConnection>
HVConnection::connectionWithRequest(HVRequest request, std::shared_ptr<HVConnectionDelegate> delegate,
                                    std::any context) {
    return connectionWithRequest(std::move(request), std::move(delegate), true, std::move(context));
}

std::shared_ptr<HVConnection>
HVConnection::connectionWithRequest(HVRequest request, std::shared_ptr<HVConnectionDelegate> delegate,
                                    bool startImmediately, std::any context) {
    request.finalizeRequest();
    auto connection = std::shared_ptr<HVConnection>(
        new HVConnection(std::move(request), std::move(delegate), std::move(context)));
    // Until start() sets self_ nothing but the returned pointer holds the connection, so a caller
    // that passes false must keep it.
    if (startImmediately)
        connection->start();
    return connection;
}

void HVConnection::setLoadingActivity(std::int64_t activity) {
    // The count is held at zero because cancel() lowers it even after completion has: 1 while
    // running, 0 once complete, and still 0, not -1, after a late cancel.
    loadingActivity_ = std::max<std::int64_t>(activity, 0);
    net::setNetworkActivityIndicatorVisible(loadingActivity_ > 0);
}

void HVConnection::start() {
    if (transfer_ && transfer_->isRunning())
        return;
    setLoadingActivity(loadingActivity_ + 1);
    net::Request request;
    request.method = request_.HTTPMethod();
    request.url = request_.URL();
    request.headers = request_.allHTTPHeaderFields();
    request.body = request_.HTTPBody().value_or("");
    request.timeout = request_.timeoutInterval();
    request.maximumBodySize = request_.maximumBodySize();
    net::TransferCallbacks callbacks;
    callbacks.response = fnd::bindWeak(this, &HVConnection::didReceiveResponse);
    callbacks.data = fnd::bindWeak(this, &HVConnection::didReceiveData);
    callbacks.completion = fnd::bindWeak(this, &HVConnection::didComplete);
    // The callbacks hold the connection weakly, so this reference is what keeps it alive; it is
    // set before the transfer starts, so that even the earliest callback finds it held.
    self_ = shared_from_this();
    transfer_ = net::Transfer::start(std::move(request), std::move(callbacks));
}

void HVConnection::cancel() {
    setLoadingActivity(loadingActivity_ - 1);
    if (transfer_)
        transfer_->cancel();
    // Letting the delegate go silences the call. self_ comes last since it may be the only
    // reference left, after which no member may be touched.
    delegate_.reset();
    self_.reset();
}

void HVConnection::didReceiveResponse(const net::Response& response) {
    statusCode_ = response.statusCode;
    expectedContentLength_ = 0;
    if (auto length = net::findHeader(response.headers, "Content-Length")) {
        // Read as a 32-bit integer, as the announced length always was.
        long long value = std::strtoll(length->c_str(), nullptr, 10);
        // A length above INT_MAX is capped, 3000000000 to 2147483647; a negative or unreadable one
        // leaves 0, which turns the ratio callbacks off.
        if (value > 0)
            expectedContentLength_ = std::min<long long>(value, INT_MAX);
    } else if (response.expectedContentLength > 0) {
        expectedContentLength_ = response.expectedContentLength;
    }
    data_.clear();
    data_.shrink_to_fit();
    // The announced length is the server's word: reserve no more than a sane amount on it.
    data_.reserve(static_cast<size_t>(std::min<std::int64_t>(expectedContentLength_, 16 << 20)));
}

void HVConnection::didReceiveData(std::string_view chunk) {
    data_.append(chunk);
    if (expectedContentLength_ > 0 && delegate_)
        delegate_->connectionDidLoadRatio(*this, static_cast<double>(data_.size()) /
                                                      static_cast<double>(expectedContentLength_));
}

void HVConnection::didComplete(const std::optional<net::Error>& error) {
    // Both are moved into locals: the connection outlives a delegate that drops it during the
    // callback, and the delegate is released afterwards, which ends the cycle of two objects
    // owning each other.
    auto keep = std::move(self_);
    auto delegate = std::move(delegate_);
    setLoadingActivity(loadingActivity_ - 1);
    if (!error) {
        if (delegate)
            delegate->connectionDidFinishLoading(*this);
        return;
    }
    // A body cut short is never handed on as a complete one: every failure is reported as a failure, with
    // what arrived left in data().
    failed_ = true;
    if (delegate)
        delegate->connectionDidFailWithError(*this, *error);
}

bool HVConnection::parseResultWithMessage(std::string* message, std::optional<HVError>* error) const {
    auto fail = [&](HVError failure) {
        if (error)
            *error = std::move(failure);
        return false;
    };
    auto text = HVDataJSON(data_);
    if (!text)
        return fail(HVError::errorWithCode(HVErrorCodeLocalFailure, fnd::localizedString("err_unknown")));
    std::string parseError;
    fnd::Value json = fnd::parseJSON(*text, &parseError);
    if (!json.isDictionary())
        return fail(HVError::errorWithCode(HVErrorCodeLocalFailure, fnd::localizedString("err_unknown")));
    // An error text wins over a success text: {"error":"Full","success":"Done"} fails with "Full".
    // A dictionary with neither still succeeds and leaves *message as it was.
    if (json["error"].isText())
        return fail(HVError::errorWithCode(HVErrorCodeServerMessage, std::string(json["error"].asText())));
    if (message && json["success"].isText())
        *message = json["success"].asText();
    return true;
}

std::optional<std::string> HVDataJSON(std::string_view data) {
    if (!fnd::isValidUtf8(data))
        return std::nullopt;
    // One pass over the text: "A&amp;amp;B" becomes "A&amp;B", since what a replacement yields is
    // not looked at again. The result is never longer than the input, so the reservation holds.
    std::string text;
    // Room for the JSON reader to read the text in place.
    text.reserve(data.size() + fnd::kJSONPadding);
    for (std::size_t i = 0;;) {
        const std::size_t amp = data.find('&', i);
        text.append(data.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos)
            break;
        // All five characters must lie inside the data, so a text cut at "&am" keeps it as it is.
        // When the entity ends the text, amp + 5 equals its size, and substr() there gives an
        // empty view.
        if (amp + 4 < data.size() && std::tolower(static_cast<unsigned char>(data[amp + 1])) == 'a' &&
            std::tolower(static_cast<unsigned char>(data[amp + 2])) == 'm' &&
            std::tolower(static_cast<unsigned char>(data[amp + 3])) == 'p' && data[amp + 4] == ';') {
            text += '&';
            i = amp + 5;
        } else {
            text += '&';
            i = amp + 1;
        }
    }
    return text;
}

// ---- error reports ----

void HVRequest::sendError(const std::string& error) const {
    sendError(error, {});
}

void HVRequest::sendError(const std::string& error, const std::vector<std::string>& secretKeys) const {
    HVRequest report = postRequest("error/mail", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    std::string url = HVRedactedRequestText(url_, secretKeys);
    std::optional<std::string> body;
    if (body_ && fnd::isValidUtf8(*body_))
        body = HVRedactedRequestText(*body_, secretKeys);
    std::string errorText = HVRedactedRequestText(error, secretKeys);
    report.setObject(url, "url");
    if (body)
        report.setObject(*body, "HTTPBody");
    report.setObject(errorText, "error");

    const std::string rule(42, '/');
    fnd::log("{}", rule);
    fnd::log("Request : {}", url);
    if (body)
        fnd::log("Body : {}", *body);
    fnd::log("Error : {}", errorText);
    fnd::log("{}", rule);

    // Without a delegate nobody hears how the report fared, so a failing report does not lead to
    // another; self_ keeps the dropped connection alive until it ends.
    HVConnection::connectionWithRequest(std::move(report), nullptr);
}
