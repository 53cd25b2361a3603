/*
 * Speaks HTTP/1 over a non-blocking socket for plain requests to numeric hosts, and turns down
 * what it leaves to libcurl. takesRequest() and parseAddress() decide, composeRequest() writes the
 * bytes, and an Exchange sends them and reads the answer on a run loop. In the exchange ready()
 * drives connecting, sending and receiving; received bytes gather in in_, and parse() takes them
 * through parseHead() and parseBody() to deliver(). It ends in succeed() or fail(), which report
 * through events_.done, or in stop(), which reports nothing. An event may call stop(), so stopped_
 * is checked before the exchange goes on.
 */
#include "Platform/Net/PlainHTTP.h"

#include "Platform/Net/Reachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace net::plain {

namespace {

// Bounds on what a server may send before its body: one header block, and the interim (1xx) blocks before it.
constexpr size_t kMaximumHeadBlock = 100 * 1024;
constexpr int kMaximumInterimBlocks = 16;
// A chunk's size line and the trailer after the last chunk.
constexpr size_t kMaximumChunkLine = 1024;
constexpr size_t kMaximumTrailer = 64 * 1024;
// No body length past this is believed: it keeps every sum of lengths far from overflowing.
constexpr int64_t kLargestLength = int64_t(1) << 50;
// Bytes read from the socket at a time, and reads at most per wake-up so that other sources get their turn.
constexpr size_t kReadSize = 64 * 1024;
// At 64 KiB a read, one wake-up takes in at most 512 KiB; receiveSome() then returns and relies on
// the loop to report the socket readable again.
constexpr int kReadsPerWakeUp = 8;

// Read by takesRequest() for each request, and atomic so that it may be switched from another
// thread. Exchanges already running do not look at it.
std::atomic<bool> plainEnabled{true};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The casts are needed because std::tolower is defined for unsigned char values, and a plain
    // char past ASCII can be negative.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The carriage return counts as a blank so that a line cut at its "\n" loses its "\r" too, as the
// chunk size lines need. The result is a view into `text` and lives no longer than those bytes.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The test for header names, in requests and answers alike. Blanks, controls, bytes past ASCII and
// HTTP's separators are refused, and so is an empty name.
bool isToken(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"(),/:;<=>?@[\\]{}", c))
            return false;
    return true;
}

// Decimal digits only, at most kLargestLength; nothing for anything else.
std::optional<int64_t> length(std::string_view text) {
    text = trimmed(text);
    // Sixteen digits are at most 9999999999999999, which fits in int64_t, so the loop cannot
    // overflow before the limit is checked. "+5", "-1" and "1 2" give nothing.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kLargestLength)
        return std::nullopt;
    return value;
}

Error badAnswer(std::string why) {
    return {ErrorBadServerResponse, "The server answered badly: " + std::move(why) + "."};
}

Error connectionLost() {
    return {ErrorNetworkConnectionLost, "The network connection was lost."};
}

// A chunked body that breaks its own framing reads as a connection that broke off.
Error badChunk() {
    return {ErrorNetworkConnectionLost,
            "The network connection was lost: the answer's chunks are malformed."};
}

Error cannotDecode() {
    return {ErrorCannotDecodeContentData, "The answer could not be decoded."};
}

// True when `literal` is an address of the family, written as the system writes it back: other spellings
// (leading zeros, upper case, a zone) are libcurl's to judge.
bool readLiteral(int family, const std::string& literal, void* address) {
    // The buffer is large enough for either family. "::1" passes, while "::0001" is read but
    // written back as "::1" and so refused. `address` may have been filled in even when the result
    // is false.
    char canonical[INET6_ADDRSTRLEN];
    return inet_pton(family, literal.c_str(), address) == 1 &&
           inet_ntop(family, address, canonical, sizeof canonical) && literal == canonical;
}

// Header values go on one line each: line breaks would let a value inject headers.
std::string singleLine(std::string_view text) {
    // Each break character becomes one space, so the length stays: "a\r\nb" turns into "a", two
    // spaces and "b".
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

} // namespace

void setEnabled(bool enabled) {
    plainEnabled = enabled;
}

bool enabled() {
    return plainEnabled;
}

// Splits the address by hand into socket address, Host header and target, and gives nothing for
// all but the plainest spellings. For a port of 8080 and the rest "/a?b=1", hostHeader keeps
// ":8080" and target is "/a?b=1".
std::optional<Address> parseAddress(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !equalsIgnoringCase(url.substr(0, scheme.size()), scheme))
        return std::nullopt;
    // Spaces, controls, bytes past ASCII, fragments and user names are libcurl's to judge.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '#' || c == '@')
            return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // The authority ends at the first "/" or "?", or with the text itself: the search gives npos
    // then, which min() brings back to the size.
    const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view pathAndQuery = rest.substr(authorityEnd);

    Address address;
    std::string_view host, port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // The brackets stay in `host`; only the text between them goes to readLiteral().
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        port = after.empty() ? after : after.substr(1);
        // A colon with no digits after it is refused, here and for IPv4 below, instead of being
        // read as port 80.
        if (!after.empty() && port.empty())
            return std::nullopt;
        auto& six = reinterpret_cast<sockaddr_in6&>(address.socket);
        if (!readLiteral(AF_INET6, std::string(host.substr(1, host.size() - 2)), &six.sin6_addr))
            return std::nullopt;
        six.sin6_family = AF_INET6;
        address.socketSize = sizeof six;
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty())
                return std::nullopt;
        }
        auto& four = reinterpret_cast<sockaddr_in&>(address.socket);
        // Host names fail here, "localhost" among them. Only numeric addresses get through, which
        // is why begin() can connect without a name lookup.
        if (!readLiteral(AF_INET, std::string(host), &four.sin_addr))
            return std::nullopt;
        four.sin_family = AF_INET;
        address.socketSize = sizeof four;
    }
    int portNumber = 80;
    if (!port.empty()) {
        // Five digits at most keep atoi from overflowing. "080" is refused for its leading zero,
        // while 65536 passes this test and falls to the range check.
        if (port.size() > 5 || port.front() == '0' ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        portNumber = std::atoi(std::string(port).c_str());
        if (portNumber < 1 || portNumber > 65535)
            return std::nullopt;
    }
    if (address.socket.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address.socket).sin6_port = htons(static_cast<uint16_t>(portNumber));
    else
        reinterpret_cast<sockaddr_in&>(address.socket).sin_port = htons(static_cast<uint16_t>(portNumber));

    // Dot segments, which libcurl would fold away, stay with libcurl.
    const std::string_view path = pathAndQuery.substr(0, pathAndQuery.find('?'));
    // The path is empty or starts with "/", so `at` stands on a slash at every turn and the
    // segment runs to the next one. "/a/../b" yields "a", then "..", and is refused.
    for (size_t at = 0; at < path.size();) {
        const size_t next = std::min(path.find('/', at + 1), path.size());
        const std::string_view segment = path.substr(at + 1, next - at - 1);
        if (segment == "." || segment == "..")
            return std::nullopt;
        at = next;
    }
    address.host = std::string(host);
    address.hostHeader = std::string(authority);
    // A request target has to start with "/": an empty one becomes "/", and "?q=1" becomes
    // "/?q=1".
    address.target = pathAndQuery.empty() || pathAndQuery.front() == '?' ? "/" + std::string(pathAndQuery)
                                                                         : std::string(pathAndQuery);
    address.url = "http://" + address.hostHeader + address.target;
    return address;
}

// Makes a Location header absolute against the address that sent it. With a base target of
// "/a/b?x", the location "c" leads to "/a/c", "/c" to "/c" and "?y" to "/a/b?y". The result may
// have another scheme or a host name, so it has to go through parseAddress() before an Exchange
// can use it.
std::optional<std::string> resolveLocation(const Address& base, std::string_view location) {
    location = trimmed(location);
    if (location.empty())
        return std::nullopt;
    // A scheme of its own: an absolute address.
    const size_t colon = location.find(':');
    // A colon ends a scheme only when it comes before the first of these: "/a:b" and "a/b:c" are
    // paths. With none of them firstSlash is npos, which is larger than any position.
    const size_t firstSlash = location.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 && colon < firstSlash &&
        std::isalpha(static_cast<unsigned char>(location[0])) &&
        std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return std::string(location);
    if (location.starts_with("//"))
        return "http:" + std::string(location);
    const std::string origin = "http://" + base.hostHeader;
    const std::string basePath = base.target.substr(0, base.target.find('?'));
    if (location.front() == '?')
        return origin + basePath + std::string(location);
    // A bare fragment means the same resource, so the whole target stays, query included, and the
    // fragment is dropped.
    if (location.front() == '#')
        return origin + base.target;
    // A relative path replaces what follows the base path's last slash: "/a/b" with "c" gives
    // "/a/c".
    std::string merged = location.front() == '/'
                             ? std::string(location)
                             : basePath.substr(0, basePath.rfind('/') + 1) + std::string(location);
    // "." and ".." segments of the path fold away, as in any resolved reference.
    const size_t queryAt = std::min(merged.find_first_of("?#"), merged.size());
    // The segments are views into `merged`, which must stay unchanged until `folded` has been
    // built.
    std::vector<std::string_view> segments;
    const std::string_view path(merged.data(), queryAt);
    // Tells whether the last segment was a dot segment; such a path names a directory and keeps a
    // closing slash. "/a/b/.." folds to "/a/", and a ".." with nothing left to remove is ignored,
    // so "/../x" gives "/x".
    bool directory = false;
    for (size_t at = 0; at < path.size();) {
        const size_t next = std::min(path.find('/', at + 1), path.size());
        const std::string_view segment = path.substr(at + 1, next - at - 1);
        directory = segment == "." || segment == "..";
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        at = next;
    }
    std::string folded;
    for (const auto& segment : segments) {
        folded += '/';
        folded += segment;
    }
    if (folded.empty() || directory)
        folded += '/';
    return origin + folded + merged.substr(queryAt);
}

// Judges everything but the address, which is parseAddress()'s part. A GET or HEAD with a body is
// refused; a POST with an empty body is taken and goes out with "Content-Length: 0".
bool takesRequest(const Request& request) {
    if (!plainEnabled)
        return false;
    if (request.method == "GET" || request.method == "HEAD") {
        if (!request.body.empty())
            return false;
    } else if (request.method != "POST") {
        return false;
    }
    // libcurl sends plain requests through these proxies.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return false;
    // Headers that frame the request itself are libcurl's to weigh against its own.
    for (const auto& [name, value] : request.headers) {
        // composeRequest() writes names just as they are, and only values pass through
        // singleLine(), so a name that could break the head has to be stopped here.
        if (!isToken(name))
            return false;
        for (const char* framing : {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Expect",
                                    "TE", "Upgrade", "Trailer"})
            if (equalsIgnoringCase(name, framing))
                return false;
    }
    return true;
}

// Expects a request that takesRequest() accepted, since its method and header names go out
// unaltered. Head and body come back as one string; the Exchange finds the border again from the
// body's size. The defaults are added only when the caller gave no header of that name, in
// whatever case.
std::string composeRequest(const Request& request, const Address& address) {
    auto given = [&](std::string_view name) {
        return std::any_of(request.headers.begin(), request.headers.end(),
                           [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
    };
    std::string head =
        request.method + " " + address.target + " HTTP/1.1\r\nHost: " + address.hostHeader + "\r\n";
    if (!given("User-Agent"))
        head += "User-Agent: Sarvik\r\n";
    if (!given("Accept"))
        head += "Accept: */*\r\n";
    for (const auto& [name, value] : request.headers) {
        head += name;
        head += value.empty() ? ":" : ": ";
        head += singleLine(value);
        head += "\r\n";
    }
    if (request.method == "POST") {
        // Sent for an empty body too, so that the server does not wait for one.
        head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
        if (!given("Content-Type"))
            head += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    head += "\r\n";
    if (request.method == "POST")
        head += request.body;
    return head;
}

// gzip and deflate bodies; "deflate" may come with zlib's wrapper or without it, as servers differ.
struct Exchange::Decoder {
    enum class Kind { Gzip, Deflate } kind;
    z_stream stream{};
    // `started` means zlib's state exists and inflateEnd() must run; `ended` means the stream's
    // own end mark was reached, which succeed() asks for; `failed` makes feed() refuse all further
    // input.
    bool started = false, ended = false, failed = false;
    std::string held; // the first byte of a deflate body, until the second tells the wrapper

    explicit Decoder(Kind k) : kind(k) {}
    ~Decoder() {
        if (started)
            inflateEnd(&stream);
    }

    // Decodes `input`, handing each piece of output to `out` (false from it stops); false on corrupt input.
    template <typename Out> bool feed(std::string_view input, Out&& out) {
        if (failed)
            return false;
        if (ended)
            return true;
        if (started)
            return decode(input, out);
        // In zlib's terms 15 is the largest window and the added 16 asks for a gzip wrapper.
        // Below, 15 alone expects zlib's wrapper and -15 a raw stream.
        int bits = 15 + 16;
        std::string first;
        if (kind == Kind::Deflate) {
            held.append(input);
            if (held.size() < 2)
                return true;
            const auto b0 = static_cast<unsigned char>(held[0]), b1 = static_cast<unsigned char>(held[1]);
            // A zlib wrapper has 8 in the low half of its first byte, and its first two bytes,
            // read as one number, divide by 31. 78 9C passes, as 120 * 256 + 156 = 30876 = 31 *
            // 996; 4B 4C fails on the first test and is read as raw.
            bits = (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0 ? 15 : -15;
            // `input` is only a view, so the held bytes move to a local that lasts until decode()
            // returns.
            first = std::move(held);
            held.clear();
            input = first;
        }
        if (inflateInit2(&stream, bits) != Z_OK)
            return !(failed = true);
        started = true;
        return decode(input, out);
    }

    template <typename Out> bool decode(std::string_view input, Out&& out) {
        char buffer[16 * 1024];
        // zlib's pointer is not const, but inflate() only reads from it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        size_t produced = 0;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            const int result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, as when the call before it
            // filled the buffer with exactly the last output. It is not corrupt input.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return !(failed = true);
            produced = sizeof buffer - stream.avail_out;
            if (result == Z_STREAM_END)
                ended = true; // what follows the stream is ignored
            // Being told to stop is no decoding failure, hence true; deliver() checks stopped_
            // before it looks at this result.
            if (produced > 0 && !out(std::string_view(buffer, produced)))
                return true;
            if (result == Z_BUF_ERROR && produced == 0)
                break;
        } while (!ended && (stream.avail_in > 0 || produced == sizeof buffer));
        return true;
    }
};

std::shared_ptr<Exchange> Exchange::start(fnd::RunLoop& loop, const Address& address, std::string request,
                                          int64_t bodySize, Options options, Events events) {
    // begin() needs weak_from_this(), which does not work in a constructor, so it runs once a
    // shared_ptr owns the object. The loop's callbacks hold weak pointers only: the caller has to
    // keep the returned one, or the exchange closes.
    auto exchange =
        std::make_shared<Exchange>(loop, address, std::move(request), bodySize, options, std::move(events));
    exchange->begin();
    return exchange;
}

Exchange::Exchange(fnd::RunLoop& loop, Address address, std::string request, int64_t bodySize,
                   Options options, Events events)
    : loop_(loop), address_(std::move(address)), out_(std::move(request)), bodySize_(bodySize),
      options_(options), events_(std::move(events)) {
    // Where the body starts in out_, used to count upload progress. `bodySize` must not be larger
    // than the request, or the subtraction would wrap around.
    headSize_ = out_.size() - static_cast<size_t>(bodySize_);
}

Exchange::~Exchange() {
    close();
}

// Opens the socket and starts connecting. askAgain() calls it a second time, so it counts on
// close() having released the old socket and watch.
void Exchange::begin() {
    fd_ = socket(address_.socket.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int failure = fd_ < 0 ? errno : 0;
    if (fd_ >= 0) {
        const int one = 1;
        // Without this a small last piece of the request could wait for the server to acknowledge
        // the pieces before it.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // EINPROGRESS is the usual answer of a non-blocking connect. Its outcome comes later, when
        // the socket turns writable and ready() asks for SO_ERROR.
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address_.socket), address_.socketSize) != 0 &&
            errno != EINPROGRESS)
            failure = errno;
    }
    std::weak_ptr<Exchange> weak = weak_from_this();
    if (failure != 0) {
        // Events never arrive from inside start(): the failure waits for the loop.
        connectError_ = failure;
        loop_.post([weak] {
            if (auto self = weak.lock())
                self->ready(fnd::FdError);
        });
        return;
    }
    // Only writability matters while connecting; ready() adds reading once the connection stands.
    watch_ = loop_.addFileDescriptorWatch(fd_, fnd::FdWrite, [weak](int, unsigned events) {
        if (auto self = weak.lock())
            self->ready(events);
    });
}

// True when the server has closed the connection or reset it: what it sends ends there.
bool Exchange::closedByPeer() const {
    // Peeking leaves the byte in the socket for receiveSome(). Zero means an orderly close, while
    // EAGAIN means open but silent so far.
    char byte = 0;
    const ssize_t peeked = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Starts over on a new connection when the server closed this one before answering at all and the request
// may go again (see the class); false leaves the failure to the caller.
bool Exchange::askAgain(bool requestSent) {
    // Three things rule out another try: an answer has begun, the server may have acted on a
    // request that is not idempotent, or the allowed connections are used up. The last keeps a
    // server that closes at once from causing an endless loop.
    if (bytesReceived_ > 0 || (requestSent && !options_.idempotent) ||
        freshConnections_ >= kMaximumFreshConnections)
        return false;
    ++freshConnections_;
    // out_ is never shortened, so setting sentBytes_ back to 0 sends the whole request again. The
    // parser's state needs no reset, because no byte has been received at this point.
    close();
    state_ = State::Connecting;
    connectError_ = 0;
    sentBytes_ = 0;
    sendEnded_ = false;
    begin();
    return true;
}

void Exchange::ready(unsigned events) {
    // An event may drop the last outside reference to the exchange while this method is still
    // using it.
    auto keep = shared_from_this();
    if (stopped_ || state_ == State::Done)
        return;
    if (state_ == State::Connecting) {
        // An error noted by begin() is used as it is, as there may be no socket to ask. Otherwise
        // SO_ERROR gives the result of the connect.
        int failure = connectError_;
        socklen_t size = sizeof failure;
        if (failure == 0 && getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
            failure = errno;
        if (failure == 0 && !(events & fnd::FdWrite))
            return;
        if (failure != 0 || !(events & fnd::FdWrite)) {
            // A loopback host needs no network, so a failure there is never reported as being
            // offline.
            std::string host = address_.host;
            if (!isLoopbackHost(host) && !systemHasConnectivity())
                fail({ErrorNotConnectedToInternet, "The Internet connection appears to be offline."});
            else
                fail({ErrorCannotConnectToHost, "Could not connect to the server."});
            return;
        }
        // Nothing has been sent yet, so even a POST may go again. When askAgain() declines, the
        // exchange goes on and meets the close when it sends or receives.
        if (closedByPeer() && askAgain(false))
            return;
        state_ = State::Talking;
        // Reading starts along with writing, since a server may answer before it has taken the
        // whole request.
        loop_.updateFileDescriptorWatch(watch_, fnd::FdRead | fnd::FdWrite);
        if (events_.activity)
            events_.activity();
        if (stopped_)
            return;
        if (bodySize_ > 0 && events_.upload)
            events_.upload(0, bodySize_);
        if (stopped_)
            return;
        // The wake-up that ended the connecting also sends the first bytes. Reading is left to a
        // later wake-up.
        events = fnd::FdWrite;
    }
    if ((events & fnd::FdWrite) && sentBytes_ < out_.size() && !sendEnded_) {
        if (!sendSome() || stopped_ || state_ == State::Done)
            return;
        // A socket with room to send counts as writable, so keeping the write interest would wake
        // the loop again and again for nothing.
        if (sentBytes_ == out_.size() || sendEnded_)
            loop_.updateFileDescriptorWatch(watch_, fnd::FdRead);
    }
    // An error is read too: recv() then returns what the server still said, or the error itself.
    if (events & (fnd::FdRead | fnd::FdError))
        receiveSome();
}

// True means that the exchange goes on, not that all is sent: sentBytes_ and sendEnded_ tell that.
// False means an event stopped it.
bool Exchange::sendSome() {
    while (sentBytes_ < out_.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; by default it would
        // raise SIGPIPE and end the process.
        const ssize_t sent =
            send(fd_, out_.data() + sentBytes_, out_.size() - sentBytes_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            // The server may have answered already and closed its side: what it said is read next.
            sendEnded_ = true;
            return true;
        }
        const size_t before = sentBytes_;
        sentBytes_ += static_cast<size_t>(sent);
        bytesMoved_ += sent;
        if (events_.activity)
            events_.activity();
        if (stopped_)
            return false;
        // Only body bytes count as progress. With a head of 200 bytes and a body of 1000,
        // sentBytes_ at 700 reports 500 of 1000.
        if (sentBytes_ > headSize_ && events_.upload) {
            const auto bodySent = static_cast<int64_t>(sentBytes_ - headSize_);
            if (before < sentBytes_)
                events_.upload(bodySent, bodySize_);
            if (stopped_)
                return false;
        }
    }
    return true;
}

bool Exchange::receiveSome() {
    char buffer[kReadSize];
    for (int reads = 0; reads < kReadsPerWakeUp; ++reads) {
        const ssize_t received = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            // Reached when the connection broke, for instance by a reset. A new connection is
            // tried only if nothing at all had been received.
            if (!askAgain(sentBytes_ > 0))
                fail(connectionLost());
            return false;
        }
        if (received == 0) {
            endOfStream();
            return false;
        }
        // From the first byte on this rules out askAgain(), so a broken answer is reported and not
        // asked for twice.
        bytesReceived_ += received;
        bytesMoved_ += received;
        in_.append(buffer, static_cast<size_t>(received));
        if (events_.activity)
            events_.activity();
        if (stopped_)
            return false;
        parse();
        if (stopped_ || state_ == State::Done)
            return false;
    }
    return true;
}

// Each step returns true when it got further and false when it needs more bytes or the exchange
// has ended. After the head the same call goes on with whatever body bytes came in the same read.
void Exchange::parse() {
    while (!stopped_ && state_ != State::Done) {
        if (inHead_) {
            if (!parseHead())
                return;
        } else if (!parseBody()) {
            return;
        }
    }
}

// One header block when it has all arrived: false while it has not, or when the exchange ended.
bool Exchange::parseHead() {
    // The search goes on from where the last one stopped: a server sending its headers a byte at a time
    // costs one pass over them, not one per byte.
    const size_t from = headScanned_ >= 2 ? headScanned_ - 2 : 0;
    // Going back two bytes catches an end mark split between reads, such as "\n\r" at the end of
    // one and "\n" at the start of the next.
    headScanned_ = in_.size();
    size_t end = in_.find("\n\r\n", from);
    size_t endSize = 3;
    const size_t bare = in_.find("\n\n", from);
    // Both line endings are accepted and the earlier mark wins. Otherwise a head closed by "\n\n"
    // could run on to a "\n\r\n" inside the body.
    if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
        end = bare;
        endSize = 2;
    }
    if (end == std::string::npos) {
        // A server that never ends its headers is cut off here, before in_ can grow without bound.
        // Fewer than five bytes cannot be told from "HTTP/" yet, so they wait.
        if (in_.size() > kMaximumHeadBlock)
            fail(badAnswer("its headers are too long"));
        else if (in_.size() >= 5 && !in_.starts_with("HTTP/"))
            fail(badAnswer("it is not HTTP"));
        return false;
    }
    if (end + endSize > kMaximumHeadBlock) {
        fail(badAnswer("its headers are too long"));
        return false;
    }
    // The block keeps its last "\n", so every line in it has an end to find.
    const std::string block = in_.substr(0, end + 1);
    in_.erase(0, end + endSize);
    // After an interim block the search for the next one starts at the front of in_ again.
    headScanned_ = 0;

    Response response;
    size_t at = 0;
    bool first = true;
    while (at < block.size()) {
        const size_t lineEnd = block.find('\n', at);
        std::string_view line(block.data() + at, lineEnd - at);
        at = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            // "HTTP/1.x ddd reason"
            if (line.size() < 12 || !(line.starts_with("HTTP/1.0 ") || line.starts_with("HTTP/1.1 ")) ||
                !std::isdigit(static_cast<unsigned char>(line[9])) ||
                !std::isdigit(static_cast<unsigned char>(line[10])) ||
                !std::isdigit(static_cast<unsigned char>(line[11])) ||
                (line.size() > 12 && line[12] != ' ')) {
                fail(badAnswer("its status line is not HTTP/1"));
                return false;
            }
            // In "HTTP/1.1 404 Not Found" the digits stand at 9 to 11: 4 * 100 + 0 * 10 + 4 = 404.
            // The reason after them may be missing.
            response.statusCode = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
            continue;
        }
        if (line.empty()) {
            fail(badAnswer("a header line is empty"));
            return false;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line continues the header before it.
            if (response.headers.empty()) {
                fail(badAnswer("a header line continues nothing"));
                return false;
            }
            std::string& value = response.headers.back().second;
            // The pieces are joined by one space: "a" continued by "  b" makes "a b".
            const std::string_view more = trimmed(line);
            if (!more.empty())
                value += (value.empty() ? "" : " ") + std::string(more);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(trimmed(line.substr(0, colon)))) {
            fail(badAnswer("a header line has no name"));
            return false;
        }
        response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                      std::string(trimmed(line.substr(colon + 1))));
    }
    if (first) {
        fail(badAnswer("it is not HTTP"));
        return false;
    }
    // Interim answers such as 100 are dropped without an event. inHead_ stays set, so parse()
    // comes back here for the next block. 101 fails because what follows it would no longer be
    // HTTP/1.
    if (response.statusCode < 200) {
        if (response.statusCode == 101 || ++headBlocks_ > kMaximumInterimBlocks) {
            fail(badAnswer("it switched protocols or sent too many interim answers"));
            return false;
        }
        return true; // the next block is the answer
    }

    // How the body ends.
    std::optional<int64_t> announced;
    bool chunked = false;
    for (const auto& [name, value] : response.headers) {
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            if (!equalsIgnoringCase(trimmed(value), "chunked") || chunked) {
                fail(badAnswer("its transfer encoding is not chunked"));
                return false;
            }
            chunked = true;
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            auto value64 = length(value);
            // Repeated lengths pass if they agree. Two different ones would leave it open where
            // the body ends.
            if (!value64 || (announced && *announced != *value64)) {
                fail(badAnswer("its length is not a length"));
                return false;
            }
            announced = value64;
        }
    }
    // These answers have no body even when their headers announce a length, so waiting for one
    // would hang.
    const bool noBody = options_.headOnly || response.statusCode == 204 || response.statusCode == 304;
    // Refused before the head event and before any body byte is handed on. A maximum of 0 means no
    // limit, and the length compared is the one before decoding.
    if (!noBody && !chunked && announced && options_.maximumBodySize > 0 &&
        *announced > options_.maximumBodySize) {
        fail({ErrorDataLengthExceedsMaximum, "The answer is larger than this kind of answer can be."});
        return false;
    }
    // The order counts: chunked framing overrides an announced length, as HTTP has it. With
    // neither of them, the body lasts until the server closes.
    if (noBody)
        body_ = Body::None;
    else if (chunked)
        body_ = Body::Chunked;
    else if (announced)
        body_ = Body::Length;
    else
        body_ = Body::UntilClose;
    remaining_ = body_ == Body::Length ? *announced : 0;
    if (options_.decode && body_ != Body::None) {
        for (const auto& [name, value] : response.headers) {
            if (!equalsIgnoringCase(name, "Content-Encoding"))
                continue;
            const std::string_view coding = trimmed(value);
            // One layer of coding is supported. A further Content-Encoding header fails here, and
            // a list such as "gzip, deflate" matches no name below and fails too.
            if (decoder_) {
                fail(cannotDecode());
                return false;
            }
            if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip"))
                decoder_ = std::make_unique<Decoder>(Decoder::Kind::Gzip);
            else if (equalsIgnoringCase(coding, "deflate"))
                decoder_ = std::make_unique<Decoder>(Decoder::Kind::Deflate);
            else if (!coding.empty() && !equalsIgnoringCase(coding, "identity")) {
                fail(cannotDecode());
                return false;
            }
        }
    }
    inHead_ = false;
    if (events_.head)
        events_.head(response);
    if (stopped_)
        return false;
    // A body with no bytes has to end here: no more data need arrive to wake the parser, and the
    // server may keep the connection open.
    if (body_ == Body::None || (body_ == Body::Length && remaining_ == 0)) {
        succeed();
        return false;
    }
    return true;
}

// Consumes what it can of the body; false when it needs more bytes, or the exchange ended.
bool Exchange::parseBody() {
    switch (body_) {
    case Body::None:
        succeed();
        return false;
    // Everything received belongs to the body. endOfStream() ends it, so this step always asks for
    // more.
    case Body::UntilClose: {
        std::string bytes = std::move(in_);
        in_.clear();
        deliver(bytes);
        return false;
    }
    case Body::Length: {
        if (in_.empty())
            return false;
        // The last bytes are delivered before the end is reported. Anything past the announced
        // length stays in in_ and is not used.
        if (!deliver(takeRemaining()))
            return false;
        if (remaining_ == 0)
            succeed();
        return false;
    }
    case Body::Chunked:
        break;
    }
    // One step of the chunked framing for each call. For "4\r\nWiki\r\n0\r\n\r\n", Size reads 4,
    // Data hands on "Wiki", DataEnd takes the line break, Size reads 0, and Trailer finds the
    // empty line and ends the body.
    switch (chunk_) {
    case Chunk::Size: {
        const size_t lineEnd = in_.find('\n');
        if (lineEnd == std::string::npos) {
            if (in_.size() > kMaximumChunkLine)
                fail(badChunk());
            return false;
        }
        if (lineEnd > kMaximumChunkLine) {
            fail(badChunk());
            return false;
        }
        std::string_view line(in_.data(), lineEnd);
        size_t digits = 0;
        int64_t size = 0;
        while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
            // Checked before the multiplication: a size of at most 2^46 times 16, plus 15, stays
            // just above 2^50, far from overflowing.
            if (size > (kLargestLength >> 4)) {
                fail(badChunk());
                return false;
            }
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[digits])));
            // "1a" gives 1, then 1 * 16 + 10 = 26.
            size = size * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
            ++digits;
        }
        std::string_view after = trimmed(line.substr(digits));
        // At least one digit is needed. A chunk extension after ";" is accepted and ignored.
        if (digits == 0 || (!after.empty() && after.front() != ';')) {
            fail(badChunk());
            return false;
        }
        in_.erase(0, lineEnd + 1);
        remaining_ = size;
        chunk_ = size == 0 ? Chunk::Trailer : Chunk::Data;
        return true;
    }
    case Chunk::Data: {
        if (in_.empty())
            return false;
        const std::string bytes = takeRemaining();
        if (remaining_ == 0)
            chunk_ = Chunk::DataEnd;
        return deliver(bytes);
    }
    case Chunk::DataEnd: {
        if (in_.starts_with("\n") || in_.starts_with("\r\n")) {
            in_.erase(0, in_[0] == '\n' ? 1 : 2);
            chunk_ = Chunk::Size;
            return true;
        }
        // A lone "\r" may still be followed by "\n" in the next read, so it waits; anything else
        // means the size line was wrong.
        if (in_.size() >= 2 || (in_.size() == 1 && in_[0] != '\r'))
            fail(badChunk());
        return false;
    }
    case Chunk::Trailer: {
        // Trailer lines up to an empty one; their contents are not used.
        for (size_t at = 0;;) {
            const size_t lineEnd = in_.find('\n', at);
            if (lineEnd == std::string::npos) {
                if (in_.size() > kMaximumTrailer)
                    fail(badChunk());
                return false;
            }
            // An empty line is a bare "\n" or "\r\n". With no trailer at all it comes right after
            // the size line of the last chunk.
            const bool empty = lineEnd == at || (lineEnd == at + 1 && in_[at] == '\r');
            at = lineEnd + 1;
            if (empty) {
                in_.erase(0, at);
                succeed();
                return false;
            }
        }
    }
    }
    return false;
}

// What has arrived of the `remaining_` bytes the body or its chunk still holds.
std::string Exchange::takeRemaining() {
    // With 10 bytes remaining and 4 in in_, this returns 4 and leaves 6 for later reads.
    const auto take = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(in_.size())));
    std::string bytes = in_.substr(0, take);
    in_.erase(0, take);
    remaining_ -= static_cast<int64_t>(take);
    return bytes;
}

// Hands body bytes on, decoded when asked; false when the exchange ended.
bool Exchange::deliver(std::string_view bytes) {
    if (bytes.empty())
        return true;
    if (!decoder_) {
        if (events_.data)
            events_.data(bytes);
        return !stopped_;
    }
    const bool decoded = decoder_->feed(bytes, [this](std::string_view piece) {
        if (events_.data)
            events_.data(piece);
        return !stopped_;
    });
    // Looked at before `decoded`, so that an exchange stopped from its data event does not go on
    // to report a failure.
    if (stopped_)
        return false;
    if (!decoded) {
        fail(cannotDecode());
        return false;
    }
    return true;
}

void Exchange::endOfStream() {
    // A close before any answer may be worth a new connection; after the first byte it counts as
    // the end of the answer.
    if (askAgain(sentBytes_ > 0))
        return;
    // Only a body without a length or chunks may end with the connection. In every other state the
    // close has cut the answer short.
    if (inHead_ || body_ == Body::Length || body_ == Body::Chunked) {
        fail(connectionLost());
        return;
    }
    succeed();
}

void Exchange::succeed() {
    // The framing was complete but the compressed stream was not, so the data handed on so far is
    // only a part of the body.
    if (decoder_ && decoder_->started && !decoder_->ended) {
        fail(cannotDecode());
        return;
    }
    // The state and the socket are settled before `done` runs, because it may call stop() or let
    // go of the exchange. It is moved to a local, and no member is used after the call.
    state_ = State::Done;
    close();
    if (auto done = std::move(events_.done); done && !stopped_)
        done(std::nullopt);
}

// Callers must return at once after this, as parse() and ready() do on seeing State::Done.
void Exchange::fail(Error error) {
    state_ = State::Done;
    close();
    if (auto done = std::move(events_.done); done && !stopped_)
        done(std::move(error));
}

// The events stay until the exchange goes: one of them may be running now, and asking for the stop.
void Exchange::stop() {
    // Set first, so that whichever method is running an event finds it on return and goes no
    // further. `done` is not called after this.
    stopped_ = true;
    close();
}

void Exchange::close() {
    // May be called repeatedly, as 0 and -1 mark what is already gone. The watch goes before the
    // descriptor, since the system may give a closed descriptor's number to another file while the
    // loop still watches it.
    if (watch_) {
        loop_.removeFileDescriptorWatch(watch_);
        watch_ = 0;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace net::plain
