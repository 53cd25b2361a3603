/*
 * Runs HTTP requests on a run loop: over the plain transport where it takes the request, otherwise
 * over libcurl. Transfer::start() picks the transport, and a redirect met by the plain one may
 * move the transfer to libcurl midway. With libcurl, an Engine drives a multi handle from socket
 * and timer watches; curl's header, write and progress callbacks queue Events, which the engine
 * passes to the caller once curl has returned. A running transfer keeps itself alive through self
 * until finish() or cancel(), and release() takes down its timers and transport. Transfer state
 * has no lock, so it belongs on its loop's thread; the engine registry and the certificate path
 * have their own mutexes.
 */
#include "Platform/Net/HTTP.h"

#include "Platform/Foundation/PendingWork.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/CurlLibrary.h"
#include "Platform/Net/PlainHTTP.h"
#include "Platform/Net/Reachability.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace net {

namespace {

// The sizes must match before std::equal runs, since it reads b for the whole length of a. The
// casts matter because tolower is undefined for a negative char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Moves both ends inwards until they meet a character that is not space; text of spaces alone
// gives an empty string. headerCallback relies on this: a bare "\r\n" becomes empty and so marks
// the end of the headers.
std::string trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Header names and values go on one line each: line breaks would let a value inject headers.
std::string singleLine(std::string text) {
    // Each break becomes one space, so "a\r\nb" turns into a, two spaces, b, and the length stays
    // the same.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Guards certificateAuthorityFile(), which setCertificateAuthorityFile() writes and startCurl()
// reads, possibly on different threads.
std::mutex& certificateMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold certificateMutex() for as long as the returned reference is in use. While the path is
// empty, startCurl() leaves curl its default certificate authorities.
std::string& certificateAuthorityFile() {
    static std::string path;
    return path;
}

// An address as a report of busy work shows it: its query may carry a key or a session.
std::string withoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

// 300 and 304 are left out, so plainHead() hands them to the caller as ordinary answers even when
// they carry a Location.
bool isRedirect(int64_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Takes the host from the effective address, which after a redirect is the redirect's target and
// not the host first asked for. Gives an empty string when the address cannot be parsed.
std::string hostOf(CURL* easy) {
    char* url = nullptr;
    curl().curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    std::string host;
    if (CURLU* parsed = curl().curl_url()) {
        char* part = nullptr;
        if (url && curl().curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl().curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            // curl allocated this string, so it is copied first and then given back through
            // curl_free.
            host = part;
            curl().curl_free(part);
        }
        curl().curl_url_cleanup(parsed);
    }
    return host;
}

// Turns a curl result into the error the caller sees. It may read the address from the easy
// handle, so it has to run before finish() releases that handle.
Error errorFor(CURLcode result, CURL* easy) {
    switch (result) {
    case CURLE_URL_MALFORMAT:
        return {ErrorBadURL, "The address is not valid."};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {ErrorUnsupportedURL, "The address is not supported."};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: {
        std::string host = hostOf(easy);
        // Loopback needs no network: a refused connection to a local server is reported as
        // ErrorCannotConnectToHost even on a machine that is offline. For other hosts, missing
        // connectivity explains the failure better than the host does.
        if (!isLoopbackHost(host) && !systemHasConnectivity())
            return {ErrorNotConnectedToInternet, "The Internet connection appears to be offline."};
        if (result == CURLE_COULDNT_CONNECT)
            return {ErrorCannotConnectToHost, "Could not connect to the server."};
        return {ErrorCannotFindHost, "A server with the specified hostname could not be found."};
    }
    case CURLE_OPERATION_TIMEDOUT:
        return {ErrorTimedOut, "The request timed out."};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {ErrorNetworkConnectionLost, "The network connection was lost."};
    case CURLE_TOO_MANY_REDIRECTS:
        return {ErrorTooManyRedirects, "Too many HTTP redirects."};
    case CURLE_WEIRD_SERVER_REPLY:
        return {ErrorBadServerResponse, "The server answered badly."};
    case CURLE_BAD_CONTENT_ENCODING:
        return {ErrorCannotDecodeContentData, "The answer could not be decoded."};
    // Comes from curl's own check against CURLOPT_MAXFILESIZE_LARGE. The count of decoded bytes in
    // writeCallback reports through abortError instead.
    case CURLE_FILESIZE_EXCEEDED:
        return {ErrorDataLengthExceedsMaximum, "The answer is larger than this kind of answer can be."};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {ErrorServerCertificateUntrusted, "The certificate for this server is invalid."};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return {ErrorSecureConnectionFailed, "A secure connection to the server could not be made."};
    // When one of our callbacks stops a transfer, curl reports CURLE_WRITE_ERROR. It needs no case
    // here, because afterAction() looks at abortError first.
    default:
        return {ErrorUnknown, curl().curl_easy_strerror(result)};
    }
}

} // namespace

class Engine;

// What a transfer heard from curl, kept until the engine hands it to the callbacks outside curl's callbacks.
struct Event {
    // The kind decides which fields mean something: response for Response, data for Data, sent and
    // total for UploadProgress.
    enum class Kind { Response, Data, UploadProgress } kind;
    Response response;
    std::string data;
    int64_t sent = 0, total = 0;
};

// The state of one request. While it runs it uses either exchange (plain) or easy (libcurl), not
// both: follow() drops the exchange before it calls startCurl().
struct Transfer::Impl {
    // The label for pending is built from the stored request, since r has been moved from by then.
    // This works because request is declared before pending, and members are initialized in that
    // order.
    explicit Impl(Request r)
        : request(std::move(r)), pending("HTTP " + request.method + " " + withoutQuery(request.url)) {}

    // The request as the caller gave it. Redirects change wire instead, so request() and the
    // timeout settings keep reading the original values.
    Request request;
    // The request as it goes out now: after a redirect, its new address and perhaps method.
    Request wire;
    // Counts the transfer while it runs, for settle().
    fnd::PendingWork pending;
    // Emptied by finish() and cancel(), so nothing reaches the caller after the completion or a
    // cancel.
    TransferCallbacks callbacks;
    fnd::RunLoop* loop = nullptr;
    // Set by startCurl() alone. It holds the engine until this Impl goes, as release() needs it to
    // take the easy handle out of the multi handle.
    std::shared_ptr<Engine> engine;
    std::shared_ptr<Transfer> self; // alive while running
    // Timers, posted work and exchange handlers capture this one, so that they do not keep a
    // finished transfer alive.
    std::weak_ptr<Transfer> weakSelf;
    CURL* easy = nullptr;
    // curl reads this list without copying it, so it must live as long as the easy handle;
    // release() frees it afterwards.
    curl_slist* headerList = nullptr;
    // False from release() on. Deferred work tests it before doing anything, since the object may
    // outlive the request.
    bool running = false;

    // Over the plain transport (PlainHTTP.h), which hands over to libcurl where it cannot follow a redirect.
    std::shared_ptr<plain::Exchange> exchange;
    std::string plainURL; // the address the exchange asks
    // Counts redirects followed on the plain transport; startCurl() receives what remains of the
    // 16.
    int redirects = 0;
    int64_t movedBefore = 0; // bytes of the exchanges before this one

    // Filled inside curl's callbacks.
    std::vector<Event> events;
    // Filled line by line in headerCallback, then moved into an event at the blank line that ends
    // a final answer's headers.
    Response pendingResponse;
    // True from a status line to the blank line after it. Header lines outside such a block, such
    // as trailers after the body, are ignored.
    bool inHeaderBlock = false;
    // Starting at -1 makes the first report count as a change even when it is 0.
    int64_t lastSent = -1, lastReceived = -1;
    int64_t bodySize = 0; // decoded bytes of the final answer so far
    // Set inside a curl callback that stopped the transfer: the failure to report instead of curl's own.
    std::optional<Error> abortError;

    // The loop's time at the last sign of life; scheduleTimeout() measures idleness from it.
    double lastActivity = 0;
    std::shared_ptr<fnd::Timer> timeoutTimer;
    std::shared_ptr<fnd::Timer> rateTimer;
    // What bytesOnTheWire() gave when the current rate window opened.
    int64_t windowStartBytes = 0;

    void touch();
    bool startCurl(long maximumRedirects);
    void startPlain(const plain::Address& address);
    void plainHead(Response& response);
    void plainData(std::string_view chunk);
    void follow(std::string location, int64_t status);
    void scheduleTimeout(double delay);
    void scheduleRateCheck();
    int64_t bytesOnTheWire() const;
    void dispatchEvents();
    void finish(std::optional<Error> error);
    void release();
};

// One curl multi handle per run loop, alive while it has transfers (outside the anonymous namespace: each
// transfer holds its engine).
class Engine : public std::enable_shared_from_this<Engine> {
public:
    explicit Engine(fnd::RunLoop& loop) : loop_(loop) {
        multi_ = curl().curl_multi_init();
        // Through these two callbacks curl says which sockets to watch and when to wake it. It
        // gets a raw pointer to the engine, which holds because the destructor cleans up multi_
        // before the engine is gone.
        curl().curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::socketCallback);
        curl().curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl().curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::timerCallback);
        curl().curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        // curl's own deadlines are in real time, whatever clock the loop follows.
        timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }

    ~Engine() {
        for (auto& [socket, watch] : sockets_)
            loop_.removeFileDescriptorWatch(watch);
        if (timerWatch_)
            loop_.removeFileDescriptorWatch(timerWatch_);
        curl().curl_multi_cleanup(multi_);
        // Closed only after its watch is removed and curl, cleaned up above, can no longer arm it.
        if (timerFd_ >= 0)
            close(timerFd_);
        std::lock_guard lock(registryMutex());
        // By now forLoop() may have put a new engine in this slot, as the weak pointer expires
        // before the destructor gets here. Only an expired entry is erased, so the new engine
        // keeps its place.
        auto found = registry().find(&loop_);
        if (found != registry().end() && found->second.expired())
            registry().erase(found);
    }

    // Gives the loop's current engine or makes one. The registry holds weak pointers, so an engine
    // goes with its last transfer and the next request builds another.
    static std::shared_ptr<Engine> forLoop(fnd::RunLoop& loop) {
        std::lock_guard lock(registryMutex());
        auto& slot = registry()[&loop];
        auto engine = slot.lock();
        if (!engine) {
            engine = std::make_shared<Engine>(loop);
            // Cannot happen in the constructor: weak_from_this() is empty until make_shared has
            // returned.
            engine->startTimerWatch();
            slot = engine;
        }
        return engine;
    }

    // On failure the transfer is not listed in active_, and startCurl() reports the error later.
    bool add(Transfer::Impl* transfer) {
        if (curl().curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK)
            return false;
        active_.insert(transfer);
        return true;
    }

    // Also called in the middle of afterAction(), through finish() or a caller's cancel(). That is
    // why afterAction() does not call out while iterating over active_.
    void remove(Transfer::Impl* transfer) {
        active_.erase(transfer);
        curl().curl_multi_remove_handle(multi_, transfer->easy);
    }

private:
    static std::mutex& registryMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<fnd::RunLoop*, std::weak_ptr<Engine>>& registry() {
        static std::map<fnd::RunLoop*, std::weak_ptr<Engine>> engines;
        return engines;
    }

    void startTimerWatch() {
        // The loop stores the handler for as long as the watch exists, and only the engine's
        // destructor removes it. A strong pointer here would keep that destructor from running.
        std::weak_ptr<Engine> weak = weak_from_this();
        timerWatch_ = loop_.addFileDescriptorWatch(timerFd_, fnd::FdRead, [weak](int fd, unsigned) {
            uint64_t expirations;
            // Empties the timer's expiry count, without which the descriptor stays readable. The
            // descriptor is non-blocking, so the loop ends when read() fails with nothing left.
            while (read(fd, &expirations, sizeof expirations) > 0) {
            }
            if (auto engine = weak.lock())
                engine->action(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    // Keeps one watch per socket in step with what curl wants: removes it, changes its events, or
    // adds it. It runs inside a curl call, so it only adjusts watches and leaves curl alone.
    static int socketCallback(CURL*, curl_socket_t socket, int what, void* userp, void*) {
        auto* engine = static_cast<Engine*>(userp);
        auto found = engine->sockets_.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (found != engine->sockets_.end()) {
                engine->loop_.removeFileDescriptorWatch(found->second);
                engine->sockets_.erase(found);
            }
            return 0;
        }
        // CURL_POLL_IN is 1, CURL_POLL_OUT is 2 and CURL_POLL_INOUT is 3, so testing the bits
        // covers all three.
        unsigned events =
            ((what & CURL_POLL_IN) ? fnd::FdRead : 0u) | ((what & CURL_POLL_OUT) ? fnd::FdWrite : 0u);
        if (found != engine->sockets_.end()) {
            engine->loop_.updateFileDescriptorWatch(found->second, events);
            return 0;
        }
        std::weak_ptr<Engine> weak = engine->weak_from_this();
        engine->sockets_[socket] =
            engine->loop_.addFileDescriptorWatch(socket, events, [weak](int fd, unsigned ready) {
                int flags = ((ready & fnd::FdRead) ? CURL_CSELECT_IN : 0) |
                            ((ready & fnd::FdWrite) ? CURL_CSELECT_OUT : 0) |
                            ((ready & fnd::FdError) ? CURL_CSELECT_ERR : 0);
                // The watch may outlast the engine's other owners, so the handler asks for the
                // engine each time and does nothing once it is gone.
                if (auto engine = weak.lock())
                    engine->action(fd, flags);
            });
        return 0;
    }

    // Arms the one-shot timer for curl's next deadline: 1500 ms becomes 1 s and 500000000 ns. A
    // negative timeout means curl wants no timer; spec then stays zero, which disarms it.
    static int timerCallback(CURLM*, long timeoutMs, void* userp) {
        auto* engine = static_cast<Engine*>(userp);
        itimerspec spec{};
        if (timeoutMs >= 0) {
            // A zero expiry would disarm the timer: "now" is one nanosecond.
            spec.it_value.tv_sec = timeoutMs / 1000;
            spec.it_value.tv_nsec = (timeoutMs % 1000) * 1000000 + (timeoutMs == 0 ? 1 : 0);
        }
        timerfd_settime(engine->timerFd_, 0, &spec, nullptr);
        return 0;
    }

    // A completion called from afterAction() may drop the last transfer and with it the last owner
    // of this engine. The local strong pointer keeps the engine whole until the function returns.
    void action(curl_socket_t socket, int flags) {
        auto keep = shared_from_this();
        int running = 0;
        curl().curl_multi_socket_action(multi_, socket, flags, &running);
        afterAction();
    }

    // Hands what curl reported to the callbacks, now that no curl callback is on the stack.
    void afterAction() {
        // Collected before any callback runs, because callbacks may start or cancel transfers and
        // so change active_. Each strong pointer also keeps its Impl valid while its events go
        // out.
        std::vector<std::pair<std::shared_ptr<Transfer>, Transfer::Impl*>> transfers;
        for (auto* transfer : active_)
            if (!transfer->events.empty())
                if (auto strong = transfer->weakSelf.lock())
                    transfers.emplace_back(std::move(strong), transfer);
        for (auto& [strong, impl] : transfers)
            impl->dispatchEvents();

        int queued = 0;
        while (CURLMsg* message = curl().curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer::Impl* impl = nullptr;
            curl().curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &impl);
            // The pointer is looked up in active_ before it is used, so a transfer already removed
            // is skipped.
            if (!impl || !active_.count(impl))
                continue;
            // Copied now because the message does not survive the removal of its handle, which
            // finish() brings about.
            CURLcode result = message->data.result;
            auto strong = impl->weakSelf.lock();
            // Whatever is still queued goes out first, so the caller has the response and all data
            // before the completion. One of these callbacks may cancel the transfer, hence the
            // test of running that follows.
            impl->dispatchEvents();
            if (!impl->running)
                continue;
            // The abort reason wins over curl's result: an answer over the size limit ends as
            // ErrorDataLengthExceedsMaximum, not as curl's write error.
            if (impl->abortError)
                impl->finish(std::move(impl->abortError));
            else if (result == CURLE_OK)
                impl->finish(std::nullopt);
            else
                impl->finish(errorFor(result, impl->easy));
        }
    }

    friend struct Transfer::Impl;
    fnd::RunLoop& loop_;
    CURLM* multi_ = nullptr;
    int timerFd_ = -1;
    fnd::RunLoop::WatchId timerWatch_ = 0;
    std::map<curl_socket_t, fnd::RunLoop::WatchId> sockets_;
    std::set<Transfer::Impl*> active_;
};

namespace {

// curl calls this once for each complete header line. Returning the full length lets the transfer
// go on; returning 0 stops it, and abortError then says why.
size_t headerCallback(char* buffer, size_t size, size_t count, void* userp) {
    auto* impl = static_cast<Transfer::Impl*>(userp);
    size_t length = size * count;
    std::string_view line(buffer, length);
    impl->touch();
    if (line.rfind("HTTP/", 0) == 0) {
        // A status line opens the headers of a new answer (interim, redirect or final).
        impl->pendingResponse = Response{};
        impl->inHeaderBlock = true;
        // Reads the three characters after the first space: in "HTTP/1.1 200 OK" the space is at
        // index 8, so "200" is taken from index 9. Without a space the status stays as Response{}
        // set it.
        size_t space = line.find(' ');
        if (space != std::string_view::npos)
            impl->pendingResponse.statusCode = std::atoll(std::string(line.substr(space + 1, 3)).c_str());
        return length;
    }
    if (!impl->inHeaderBlock)
        return length;
    std::string text = trimmed(line);
    if (!text.empty()) {
        size_t colon = text.find(':');
        if (colon != std::string::npos)
            impl->pendingResponse.headers.emplace_back(trimmed(text.substr(0, colon)),
                                                       trimmed(text.substr(colon + 1)));
        return length;
    }
    // The blank line: the headers are complete and can be judged as a whole.
    impl->inHeaderBlock = false;
    Response& response = impl->pendingResponse;
    if (response.statusCode < 200)
        return length; // interim answer such as 100 Continue
    // A redirect without a Location cannot be followed, so it falls through and is delivered as
    // the answer.
    if (isRedirect(response.statusCode)) {
        if (auto location = findHeader(response.headers, "Location")) {
            char* url = nullptr;
            // At this point the effective address is still the one that sent the redirect.
            // CURLOPT_REDIR_PROTOCOLS_STR would also stop a step from https to http, but the
            // caller would then see ErrorUnsupportedURL instead of the reason given here. A
            // relative Location stays on https and passes.
            curl().curl_easy_getinfo(impl->easy, CURLINFO_EFFECTIVE_URL, &url);
            if (url && startsWithIgnoringCase(url, "https:") && startsWithIgnoringCase(*location, "http:")) {
                impl->abortError = Error{ErrorSecureConnectionRequired,
                                         "A redirect from a secure address to an insecure one was refused."};
                return 0;
            }
            return length; // followed by curl; the final answer comes next
        }
    }
    if (auto announced = findHeader(response.headers, "Content-Length")) {
        char* end = nullptr;
        long long value = std::strtoll(announced->c_str(), &end, 10);
        // "120" gives 120. With "abc" strtoll consumes nothing and end stays at the start, so the
        // length is -1, as it is for a negative number.
        response.expectedContentLength = end != announced->c_str() && value >= 0 ? value : -1;
    }
    char* url = nullptr;
    curl().curl_easy_getinfo(impl->easy, CURLINFO_EFFECTIVE_URL, &url);
    response.url = url ? url : "";
    impl->events.push_back(Event{Event::Kind::Response, std::move(response), {}, 0, 0});
    return length;
}

// Queues body bytes as curl delivers them, already decoded, so a small compressed answer cannot
// grow past the limit unnoticed. With a limit of 1000, chunks of 600 and 500 make 1100: the second
// is not queued and the transfer stops. A limit of 0 means none.
size_t writeCallback(char* buffer, size_t size, size_t count, void* userp) {
    auto* impl = static_cast<Transfer::Impl*>(userp);
    size_t length = size * count;
    impl->touch();
    impl->bodySize += static_cast<int64_t>(length);
    const int64_t limit = impl->request.maximumBodySize;
    if (limit > 0 && impl->bodySize > limit) {
        impl->abortError = Error{ErrorDataLengthExceedsMaximum,
                                 "The answer is larger than this kind of answer can be (" +
                                     std::to_string(limit) + " bytes)."};
        return 0;
    }
    // No exception may cross curl's C frames: running out of memory stops the transfer instead.
    try {
        // Chunks that arrive in a row are joined, so the data callback runs once for the batch
        // rather than once per chunk.
        if (!impl->events.empty() && impl->events.back().kind == Event::Kind::Data)
            impl->events.back().data.append(buffer, length);
        else
            impl->events.push_back(Event{Event::Kind::Data, {}, std::string(buffer, length), 0, 0});
    } catch (const std::bad_alloc&) {
        impl->abortError = Error{ErrorDataLengthExceedsMaximum, "There is not enough memory for the answer."};
        return 0;
    }
    return length;
}

// curl calls this regularly even when nothing moves. Only a changed counter counts as activity,
// otherwise a stalled transfer would never reach its idle timeout.
int progressCallback(void* userp, curl_off_t, curl_off_t received, curl_off_t total, curl_off_t sent) {
    auto* impl = static_cast<Transfer::Impl*>(userp);
    if (received != impl->lastReceived) {
        impl->lastReceived = received;
        impl->touch();
    }
    if (sent != impl->lastSent) {
        impl->lastSent = sent;
        impl->touch();
        // Requests without a body report no upload progress. The total passed on is the size of
        // the body itself, known from the start.
        if (total > 0 || !impl->wire.body.empty())
            impl->events.push_back(Event{
                Event::Kind::UploadProgress, {}, {}, sent, static_cast<int64_t>(impl->wire.body.size())});
    }
    return 0;
}

} // namespace

// Only notes the time; the running timer is left alone, which keeps this cheap enough to call for
// every chunk and header line.
void Transfer::Impl::touch() {
    if (loop)
        lastActivity = loop->now();
}

// Watches for idleness with one timer that is set again only when it fires. With a timeout of 30
// and the last activity at second 20, it fires at 30, finds 10 seconds idle and sets itself for 20
// more; if nothing moves by second 50, the request times out.
void Transfer::Impl::scheduleTimeout(double delay) {
    std::weak_ptr<Transfer> weak = weakSelf;
    timeoutTimer = loop->addTimer(delay, false, [weak](fnd::Timer&) {
        auto strong = weak.lock();
        if (!strong || !strong->impl_->running)
            return;
        Impl& impl = *strong->impl_;
        double idle = impl.loop->now() - impl.lastActivity;
        if (idle >= impl.request.timeout)
            impl.finish(Error{ErrorTimedOut, "The request timed out."});
        else
            impl.scheduleTimeout(impl.request.timeout - idle);
    });
}

// Counts bytes in both directions for the rate check. movedBefore is added in either case, so the
// sum does not fall back when a redirect replaces the exchange or hands over to curl.
int64_t Transfer::Impl::bytesOnTheWire() const {
    if (!easy)
        return movedBefore + (exchange ? exchange->bytesMoved() : 0);
    curl_off_t received = 0, sent = 0;
    long headers = 0;
    curl().curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl().curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl().curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
    return movedBefore + static_cast<int64_t>(received) + static_cast<int64_t>(sent) + headers;
}

// Catches a transfer that trickles: each byte resets the idle timeout but adds little here. Time
// is cut into windows as long as the timeout. With 30 seconds and a minimum of 100 bytes per
// second, a window that moves fewer than 3000 bytes ends the request.
void Transfer::Impl::scheduleRateCheck() {
    std::weak_ptr<Transfer> weak = weakSelf;
    windowStartBytes = bytesOnTheWire();
    rateTimer = loop->addTimer(request.timeout, false, [weak](fnd::Timer&) {
        auto strong = weak.lock();
        if (!strong || !strong->impl_->running)
            return;
        Impl& impl = *strong->impl_;
        const double moved = static_cast<double>(impl.bytesOnTheWire() - impl.windowStartBytes);
        if (moved < impl.request.minimumBytesPerSecond * impl.request.timeout)
            impl.finish(Error{ErrorTimedOut, "The request timed out: the transfer was too slow."});
        else
            impl.scheduleRateCheck();
    });
}

// Hands the queued events to the caller in order. The caller of this method must hold the transfer
// strongly, since a callback may drop other references to it.
void Transfer::Impl::dispatchEvents() {
    // Taken out first, so that a callback that cancels, and so clears events, does not disturb the
    // loop. The clear() is there because a moved-from vector has no promised content.
    auto pending = std::move(events);
    events.clear();
    for (auto& event : pending) {
        // Tested before each event: after a cancel the rest of the batch is dropped.
        if (!running)
            return;
        switch (event.kind) {
        case Event::Kind::Response:
            if (callbacks.response)
                callbacks.response(event.response);
            break;
        case Event::Kind::Data:
            if (callbacks.data)
                callbacks.data(event.data);
            break;
        case Event::Kind::UploadProgress:
            if (callbacks.uploadProgress)
                callbacks.uploadProgress(event.sent, event.total);
            break;
        }
    }
}

// Takes down everything the request holds; a second call finds nothing left to do. It does not
// call the caller, which is the work of finish().
void Transfer::Impl::release() {
    // Balances begin() in start(), and only once, since running is cleared right after.
    if (running)
        pending.end();
    running = false;
    for (auto* timer : {&timeoutTimer, &rateTimer}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
    if (exchange) {
        exchange->stop();
        exchange.reset();
    }
    if (easy) {
        // The handle has to leave the multi handle before it is cleaned up, and the header list
        // goes only after the handle that reads it.
        engine->remove(this);
        curl().curl_easy_cleanup(easy);
        easy = nullptr;
    }
    if (headerList)
        curl().curl_slist_free_all(headerList);
    headerList = nullptr;
    events.clear();
}

// Ends the request and reports the outcome; no error means success. self is moved to a local so
// that this object lasts until the completion returns. Callbacks are cleared and resources
// released first, so the completion finds the transfer stopped and may start a new one.
void Transfer::Impl::finish(std::optional<Error> error) {
    auto keep = std::move(self);
    auto completion = std::move(callbacks.completion);
    callbacks = {};
    release();
    if (completion)
        completion(error);
}

Transfer::Transfer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// finish() and cancel() leave both pointers empty, so after either of them there is nothing to
// release here.
Transfer::~Transfer() {
    if (impl_->easy || impl_->exchange)
        impl_->release();
}

// The caller may drop the returned pointer: self keeps the transfer going. A failure to start on
// libcurl also arrives through the completion, after this has returned.
std::shared_ptr<Transfer> Transfer::start(Request request, TransferCallbacks callbacks, fnd::RunLoop* loop) {
    auto impl = std::make_unique<Impl>(std::move(request));
    impl->callbacks = std::move(callbacks);
    impl->loop = loop ? loop : &fnd::RunLoop::main();
    impl->wire = impl->request;
    auto transfer = std::shared_ptr<Transfer>(new Transfer(std::move(impl)));
    Impl& state = *transfer->impl_;
    // Both must be set before either transport starts, because the handlers they install capture
    // weakSelf.
    state.weakSelf = transfer;
    state.self = transfer;
    state.running = true;
    state.pending.begin();
    const Request& r = state.request;
    // Plain requests go out without libcurl, which a start would otherwise load for them alone.
    std::optional<plain::Address> address;
    // A request the plain transport does not take, or whose address it cannot parse, goes to
    // libcurl, which also reports a bad address.
    if (plain::takesRequest(r))
        address = plain::parseAddress(r.url);
    if (address)
        state.startPlain(*address);
    else if (!state.startCurl(16))
        return transfer;
    // A timeout of 0 turns off both checks, since the rate check uses the timeout as the length of
    // its window.
    if (r.timeout > 0)
        state.scheduleTimeout(r.timeout);
    if (r.timeout > 0 && r.minimumBytesPerSecond > 0)
        state.scheduleRateCheck();
    return transfer;
}

// Starts one exchange for the request in wire. It runs again for each redirect that stays on the
// plain transport, so it reads wire rather than request.
void Transfer::Impl::startPlain(const plain::Address& address) {
    plainURL = address.url;
    plain::Exchange::Options options;
    options.headOnly = wire.method == "HEAD";
    options.idempotent = wire.method != "POST";
    // The body is decoded only if the request asked for an encoding, as on the libcurl path.
    options.decode = findHeader(wire.headers, "Accept-Encoding").has_value();
    options.maximumBodySize = wire.maximumBodySize;
    std::weak_ptr<Transfer> weak = weakSelf;
    // Each event finds the transfer still running, or is dropped.
    auto running = [weak]() -> Impl* {
        // strong ends with this function, so the returned pointer is good only while something
        // else holds the transfer. Handlers that can reach the caller or finish() therefore take
        // keep first; activity does without, as touch() only stores a time.
        auto strong = weak.lock();
        return strong && strong->impl_->running ? strong->impl_.get() : nullptr;
    };
    plain::Exchange::Events handlers;
    handlers.activity = [running] {
        if (Impl* impl = running())
            impl->touch();
    };
    handlers.head = [weak, running](Response& response) {
        auto keep = weak.lock();
        if (Impl* impl = running())
            impl->plainHead(response);
    };
    handlers.data = [weak, running](std::string_view chunk) {
        auto keep = weak.lock();
        if (Impl* impl = running())
            impl->plainData(chunk);
    };
    handlers.upload = [weak, running](int64_t sent, int64_t total) {
        auto keep = weak.lock();
        if (Impl* impl = running(); impl && impl->callbacks.uploadProgress)
            impl->callbacks.uploadProgress(sent, total);
    };
    handlers.done = [weak, running](std::optional<Error> error) {
        auto keep = weak.lock();
        if (Impl* impl = running())
            impl->finish(std::move(error));
    };
    touch();
    const int64_t bodySize = wire.method == "POST" ? static_cast<int64_t>(wire.body.size()) : 0;
    exchange = plain::Exchange::start(*loop, address, plain::composeRequest(wire, address), bodySize, options,
                                      std::move(handlers));
}

// The plain transport's counterpart to the end of headerCallback. Here a redirect is followed by
// our own code, and the caller does not see the redirect answer.
void Transfer::Impl::plainHead(Response& response) {
    if (isRedirect(response.statusCode)) {
        if (auto location = findHeader(response.headers, "Location")) {
            follow(*location, response.statusCode);
            return;
        }
    }
    if (auto announced = findHeader(response.headers, "Content-Length")) {
        char* end = nullptr;
        long long value = std::strtoll(announced->c_str(), &end, 10);
        response.expectedContentLength = end != announced->c_str() && value >= 0 ? value : -1;
    }
    // The address of the current exchange, so after redirects the caller gets the final one.
    response.url = plainURL;
    if (callbacks.response)
        callbacks.response(response);
}

// Applies the same limit as writeCallback; the chunk that crosses it is not delivered. The body of
// a redirect does not count, because follow() stops its exchange at the headers.
void Transfer::Impl::plainData(std::string_view chunk) {
    bodySize += static_cast<int64_t>(chunk.size());
    const int64_t limit = wire.maximumBodySize;
    if (limit > 0 && bodySize > limit) {
        finish(Error{ErrorDataLengthExceedsMaximum, "The answer is larger than this kind of answer can be (" +
                                                        std::to_string(limit) + " bytes)."});
        return;
    }
    if (callbacks.data)
        callbacks.data(chunk);
}

// Follows a redirect as libcurl would: at most 16 of them; a POST answered 301, 302 or 303 asks again with a
// GET; credentials and cookies stay with the server they were meant for.
void Transfer::Impl::follow(std::string location, int64_t status) {
    // Read before the exchange goes, so the current rate window still counts what it moved.
    movedBefore += exchange->bytesMoved();
    exchange->stop();
    exchange.reset();
    // Tested before counting: the sixteenth redirect finds 15 and is followed, the seventeenth
    // finds 16 and fails.
    if (redirects >= 16) {
        finish(Error{ErrorTooManyRedirects, "Too many HTTP redirects."});
        return;
    }
    // A Location may be relative, so it is resolved against the address that sent it, not the one
    // first requested.
    auto base = plain::parseAddress(plainURL);
    auto next = base ? plain::resolveLocation(*base, location) : std::nullopt;
    if (!next) {
        finish(Error{ErrorBadURL, "The address is not valid."});
        return;
    }
    ++redirects;
    auto origin = [](const std::string& url) {
        const size_t from = url.find("://");
        std::string text = url.substr(0, from == std::string::npos ? 0 : url.find_first_of("/?#", from + 3));
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    // The headers are erased from wire, so they stay off for later hops too, even if one leads
    // back to the first server.
    if (origin(*next) != origin(plainURL))
        for (const char* name : {"Authorization", "Cookie"})
            wire.headers.erase(
                std::remove_if(wire.headers.begin(), wire.headers.end(),
                               [&](const auto& header) { return equalsIgnoringCase(header.first, name); }),
                wire.headers.end());
    // The body goes with the method, as a GET sends none. A 307 or 308 repeats the POST with its
    // body.
    if (wire.method == "POST" && (status == 301 || status == 302 || status == 303)) {
        wire.method = "GET";
        wire.body.clear();
    }
    wire.url = *next;
    std::optional<plain::Address> address;
    if (plain::takesRequest(wire))
        address = plain::parseAddress(wire.url);
    // An address the plain transport does not take continues on libcurl with the redirects left:
    // after 3 here, curl may follow 13; after 16 it gets 0 and refuses any more. The timers from
    // start() keep running across the change.
    if (address)
        startPlain(*address);
    else
        startCurl(16 - redirects);
}

// Starts the request on libcurl; false when it could not, and its failure is on its way.
bool Transfer::Impl::startCurl(long maximumRedirects) {
    // Posts the failure instead of finishing at once, so the completion does not run inside
    // start(), before the caller has its transfer.
    auto failLater = [this](std::string why) {
        std::weak_ptr<Transfer> weak = weakSelf;
        loop->post([weak, why = std::move(why)] {
            if (auto strong = weak.lock(); strong && strong->impl_->running)
                strong->impl_->finish(Error{ErrorUnknown, why});
        });
        return false;
    };
    // Must come before the engine is made: with an error the table has no functions to call, and
    // the engine's constructor calls several.
    if (!curl().error.empty())
        return failLater(curl().error);
    engine = Engine::forLoop(*loop);

    easy = curl().curl_easy_init();
    // Refers to the member and not to a copy, as curl keeps a pointer into its body for the whole
    // transfer.
    const Request& r = wire;
    // Lets afterAction() find this Impl from a finished handle.
    curl().curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl().curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // Keeps curl from using signals for its timeouts, which would act on the whole process and do
    // not suit a program with several threads.
    curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request stays secure through its redirects.
    curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                            startsWithIgnoringCase(r.url, "https:") ? "https" : "http,https");
    curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maximumRedirects);
    curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host that was asked.
    curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        // curl copies the path, so the lock is needed only while the option is set.
        std::lock_guard lock(certificateMutex());
        if (!certificateAuthorityFile().empty())
            curl().curl_easy_setopt(easy, CURLOPT_CAINFO, certificateAuthorityFile().c_str());
    }
    // Lets curl refuse early when the announced length is too large. An answer that announces
    // none, or grows on decoding, is caught in writeCallback.
    if (r.maximumBodySize > 0)
        curl().curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maximumBodySize));
    curl().curl_easy_setopt(easy, CURLOPT_USERAGENT, "Sarvik");
    curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl().curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    curl().curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Progress reports are off by default, and progressCallback would not be called without this.
    curl().curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    if (r.method == "GET") {
        curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // The body options make curl send a POST; for other methods the custom name replaces the
        // verb. A DELETE without a body sets only the name, while an empty POST still sets a size
        // of 0.
        if (r.method != "POST")
            curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (r.method == "POST" || !r.body.empty()) {
            // The explicit size lets the body hold zero bytes. curl does not copy the data, so
            // wire.body must stay unchanged until the handle is released.
            curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(r.body.size()));
            curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
    }
    for (const auto& [name, value] : r.headers) {
        if (equalsIgnoringCase(name, "Accept-Encoding")) {
            // curl sends it and decodes the answer.
            curl().curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, singleLine(value).c_str());
            continue;
        }
        // In curl's header list "X-Flag;" sends the header with an empty value, whereas "X-Flag:"
        // would remove it.
        std::string line = singleLine(name) + (value.empty() ? ";" : ": " + singleLine(value));
        headerList = curl().curl_slist_append(headerList, line.c_str());
    }
    // Removes the "Expect: 100-continue" curl may add to larger uploads, which would hold the body
    // back while waiting for the server's go-ahead.
    headerList = curl().curl_slist_append(headerList, "Expect:");
    curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    // Idle time counts from here, not from the zero lastActivity begins with.
    touch();
    if (!engine->add(this))
        return failLater("The request could not be started.");
    return true;
}

// Stops the request without calling the completion, unlike finish(). Does nothing once the request
// has ended. The local keep holds the transfer until release() is done, in case self was its last
// owner.
void Transfer::cancel() {
    if (!impl_->running)
        return;
    auto keep = std::move(impl_->self);
    impl_->callbacks = {};
    impl_->release();
}

bool Transfer::isRunning() const {
    return impl_->running;
}

// Gives the original request, even after redirects have changed the address or method actually
// used.
const Request& Transfer::request() const {
    return impl_->request;
}

// Applies to requests that start on libcurl from now on; those already running keep the path they
// began with.
void setCertificateAuthorityFile(std::string path) {
    std::lock_guard lock(certificateMutex());
    certificateAuthorityFile() = std::move(path);
}

// Returns a copy of the first match, so the result stays valid after the headers are changed or
// gone. That matters in plainHead(), where follow() drops the exchange.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

// Removes every header of that name, whatever its case, and adds the new one at the end: setting
// "accept" replaces both "Accept" and "ACCEPT" with a single entry.
void setHeader(Headers& headers, std::string_view name, std::string value) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& pair) { return equalsIgnoringCase(pair.first, name); }),
                  headers.end());
    headers.emplace_back(std::string(name), std::move(value));
}

} // namespace net
