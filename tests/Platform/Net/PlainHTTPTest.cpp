// The plain transport (no libcurl) held against libcurl's reading of the same answers: a small server on
// loopback answers each connection with scripted bytes, well-formed or not, and both paths must report the
// same calls, bodies and failures.
#include "Platform/Net/PlainHTTP.h"
#include "Platform/Net/HTTP.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers connection n with replies[min(n, last)], sent whole or a byte per write, then closes it.
class ScriptedHTTPServer {
public:
    // A reply that closes the connection before reading anything, as a server does with a connection that
    // waited too long for its request.
    static inline const std::string kHangUp{"\0hang up", 8};

    ScriptedHTTPServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 64);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        if (pipe(wake_) != 0)
            wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHTTPServer() {
        const char byte = 0;
        (void)!write(wake_[1], &byte, 1);
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    std::string url(const std::string& path = "/a/b?c=d") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void script(std::vector<std::string> replies, bool dribble = false) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
        dribble_ = dribble;
        requests_.clear();
        connections_ = 0;
        hangUps_ = 0;
    }
    // Waits until the server has hung up on `count` connections and their client ends have seen it.
    void waitForHangUps(size_t count) {
        std::unique_lock lock(mutex_);
        hungUp_.wait(lock, [&] { return hangUps_ >= count; });
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The client's end of an accepted connection: the client runs in this process, so its socket is one of
    // ours, found by the address it has.
    class ClientEnd {
    public:
        explicit ClientEnd(int peer) {
            length_ = sizeof address_;
            if (getpeername(peer, reinterpret_cast<sockaddr*>(&address_), &length_) != 0)
                return;
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
                const int fd = std::atoi(entry.path().filename().c_str());
                if (fd != peer && holds(fd)) {
                    fd_ = fd;
                    break;
                }
            }
        }

        // Waits until the client has read everything sent to it, or has closed its end, or the server stops.
        void waitUntilRead(int stop) const {
            if (fd_ < 0)
                return;
            for (;;) {
                int unread = 0;
                if (ioctl(fd_, FIONREAD, &unread) != 0 || unread == 0 || !holds(fd_))
                    return;
                pollfd stopping{stop, POLLIN, 0};
                if (poll(&stopping, 1, 0) != 0)
                    return;
                std::this_thread::yield();
            }
        }

        // Waits until the client's end has seen the server close the connection, or the server stops.
        void waitUntilHungUp(int stop) const {
            if (fd_ < 0)
                return;
            pollfd fds[2] = {{fd_, POLLRDHUP, 0}, {stop, POLLIN, 0}};
            while (poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
        }

    private:
        bool holds(int fd) const {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                   length == length_ && std::memcmp(&address, &address_, length) == 0;
        }

        sockaddr_storage address_{};
        socklen_t length_ = 0;
        int fd_ = -1;
    };

    void serve() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            const int one = 1;
            setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string reply;
            bool dribble = false;
            {
                std::lock_guard lock(mutex_);
                const size_t n = connections_++;
                if (!replies_.empty())
                    reply = replies_[std::min(n, replies_.size() - 1)];
                dribble = dribble_;
            }
            if (reply == kHangUp) {
                const ClientEnd client(peer);
                ::close(peer);
                client.waitUntilHungUp(wake_[0]);
                std::lock_guard lock(mutex_);
                ++hangUps_;
                hungUp_.notify_all();
                continue;
            }
            std::string request = readRequest(peer);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (dribble) {
                // Each byte is read by the client before the next is sent: every split of the answer.
                const ClientEnd client(peer);
                for (char c : reply) {
                    if (send(peer, &c, 1, MSG_NOSIGNAL) != 1)
                        break;
                    client.waitUntilRead(wake_[0]);
                }
            } else {
                for (size_t at = 0; at < reply.size();) {
                    const ssize_t sent = send(peer, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    at += size_t(sent);
                }
            }
            shutdown(peer, SHUT_WR);
            // Waits for the client's end so that the close sends no reset over what it has not read yet.
            char sink[4096];
            pollfd peerPoll{peer, POLLIN, 0};
            while (poll(&peerPoll, 1, 5000) > 0 && read(peer, sink, sizeof sink) > 0) {
            }
            ::close(peer);
        }
    }

    // The request's head and, when it announces one, its body.
    static std::string readRequest(int peer) {
        std::string request;
        char buffer[4096];
        size_t wanted = std::string::npos;
        while (request.size() < wanted) {
            const ssize_t got = read(peer, buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                const size_t at = request.find("Content-Length: ");
                const size_t length =
                    at != std::string::npos && at < end ? std::stoul(request.substr(at + 16)) : 0;
                wanted = end + 4 + length;
            }
        }
        return request;
    }

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<std::string> replies_;
    bool dribble_ = false;
    std::vector<std::string> requests_;
    size_t connections_ = 0;
    size_t hangUps_ = 0;
    std::condition_variable hungUp_;
    std::thread thread_;
};

// What a transfer reported, in order: the calls, then what they carried.
struct PlainOutcome {
    std::vector<std::string> calls;
    int64_t status = 0;
    int64_t announced = -1;
    std::string url;
    std::string body;
    std::optional<int> error;
    bool completed = false;

    bool operator==(const PlainOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlainOutcome& heard) {
    out << "{";
    for (const auto& call : heard.calls)
        out << call << " ";
    return out << "status " << heard.status << ", announced " << heard.announced << ", url " << heard.url
               << ", body " << heard.body.size() << " bytes, error " << heard.error.value_or(0) << "}";
}

std::string packedWithZlib(const std::string& text, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string answerWithLength(const std::string& head, const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PlainHTTPTest : public ::testing::Test {
protected:
    void TearDown() override { net::plain::setEnabled(true); }

    // The server's default address asked with `method`; a POST carries "k=v".
    net::Request asking(const std::string& method) const {
        net::Request request;
        request.url = server.url();
        request.method = method;
        if (method == "POST")
            request.body = "k=v";
        return request;
    }

    // Runs the request on the loop once `beforeLoop` has returned.
    PlainOutcome run(net::Request request, bool plain, const std::function<void()>& beforeLoop = {}) {
        net::plain::setEnabled(plain);
        PlainOutcome heard;
        net::TransferCallbacks callbacks;
        callbacks.response = [&](const net::Response& response) {
            heard.calls.push_back("response");
            heard.status = response.statusCode;
            heard.announced = response.expectedContentLength;
            heard.url = response.url;
        };
        callbacks.data = [&](std::string_view chunk) {
            if (heard.calls.back() != "data")
                heard.calls.push_back("data");
            heard.body.append(chunk);
        };
        callbacks.completion = [&](const std::optional<net::Error>& error) {
            heard.calls.push_back("completion");
            heard.completed = true;
            if (error)
                heard.error = error->code;
        };
        auto transfer = net::Transfer::start(std::move(request), std::move(callbacks), &loop);
        if (beforeLoop)
            beforeLoop();
        EXPECT_TRUE(loop.runUntil([&] { return heard.completed; }, 20));
        return heard;
    }

    fnd::RunLoop loop{std::make_shared<fnd::VirtualClock>()};
    ScriptedHTTPServer server;
};

} // namespace

TEST_F(PlainHTTPTest, AnswersAreReadAsLibcurlReadsThem) {
    const std::string text(30000, 'w');
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::optional<int> error; // what both paths report
        std::string body;         // what both deliver
        std::string acceptEncoding = {};
        int64_t maximumBodySize = 1 << 20;
        // libcurl ends a transfer whose headers broke off as a success without any answer: the plain path
        // says the connection was lost, and is not held to libcurl there.
        bool plainOnly = false;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const Case cases[] = {
        {"length", {answerWithLength(ok + "Content-Type: text/plain\r\n", "hello")}, {}, "hello"},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\nhello"}, {}, "hello"},
        {"chunked with extensions and trailer",
         {ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\nA\r\n world and\r\n0\r\nT: v\r\n\r\n"},
         {},
         "hello world and"},
        {"interim answers first",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\n" +
          answerWithLength(ok, "after")},
         {},
         "after"},
        {"no content", {"HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n"}, {}, ""},
        {"error status is an answer", {answerWithLength("HTTP/1.1 503 Busy\r\n", "busy")}, {}, "busy"},
        {"length cut short", {ok + "Content-Length: 10\r\n\r\nhel"}, net::ErrorNetworkConnectionLost, "hel"},
        {"chunks cut short",
         {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel"},
         net::ErrorNetworkConnectionLost,
         "hel"},
        {"nothing at all", {""}, net::ErrorNetworkConnectionLost, ""},
        {"headers cut short", {ok + "Content-Le"}, net::ErrorNetworkConnectionLost, "", "", 1 << 20, true},
        {"gzip",
         {answerWithLength(ok + "Content-Encoding: gzip\r\n", packedWithZlib(text, 31))},
         {},
         text,
         "deflate, gzip"},
        {"deflate with its wrapper",
         {answerWithLength(ok + "Content-Encoding: deflate\r\n", packedWithZlib(text, 15))},
         {},
         text,
         "deflate, gzip"},
        {"deflate without a wrapper",
         {answerWithLength(ok + "Content-Encoding: deflate\r\n", packedWithZlib(text, -15))},
         {},
         text,
         "deflate, gzip"},
        {"gzip in chunks",
         {ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
          [&] {
              const std::string packed = packedWithZlib(text, 31);
              char size[16];
              std::snprintf(size, sizeof size, "%zx", packed.size());
              return std::string(size) + "\r\n" + packed + "\r\n0\r\n\r\n";
          }()},
         {},
         text,
         "gzip"},
        {"gzip left as it is when not asked for",
         {answerWithLength(ok + "Content-Encoding: gzip\r\n", packedWithZlib("x", 31))},
         {},
         packedWithZlib("x", 31)},
        {"corrupt gzip",
         {answerWithLength(ok + "Content-Encoding: gzip\r\n", "\x1f\x8b\x08garbage-not-deflate")},
         net::ErrorCannotDecodeContentData,
         "",
         "gzip"},
        {"announced past the limit",
         {answerWithLength(ok, std::string(2000, 'x'))},
         net::ErrorDataLengthExceedsMaximum,
         "",
         "",
         1000},
        {"decoded past the limit",
         {answerWithLength(ok + "Content-Encoding: gzip\r\n", packedWithZlib(text, 31))},
         net::ErrorDataLengthExceedsMaximum,
         "",
         "gzip",
         1000},
        {"at the limit",
         {answerWithLength(ok, std::string(1000, 'x'))},
         {},
         std::string(1000, 'x'),
         "",
         1000},
    };
    for (const auto& c : cases) {
        for (bool dribble : {false, true}) {
            std::optional<PlainOutcome> first;
            for (bool plain : {false, true}) {
                if (c.plainOnly && !plain)
                    continue;
                server.script(c.replies, dribble && plain);
                net::Request request;
                request.url = server.url();
                request.maximumBodySize = c.maximumBodySize;
                if (!c.acceptEncoding.empty())
                    request.headers = {{"Accept-Encoding", c.acceptEncoding}};
                PlainOutcome heard = run(request, plain);
                EXPECT_EQ(heard.error, c.error) << c.name << (plain ? " plain" : " libcurl");
                if (c.error == net::ErrorDataLengthExceedsMaximum)
                    EXPECT_LE(heard.body.size(), size_t(c.maximumBodySize)) << c.name;
                else
                    EXPECT_EQ(heard.body, c.body) << c.name << (plain ? " plain" : " libcurl");
                if (!first)
                    first = heard;
                else if (c.error != net::ErrorDataLengthExceedsMaximum || heard.body.empty())
                    EXPECT_EQ(heard, *first) << c.name << (dribble ? ", a byte at a time" : "");
            }
        }
    }
}

// Answers no HTTP client should take: each fails with an error rather than a guess, on both paths; the plain
// path's own bounds (header size, chunk size) hold against a server that never stops.
TEST_F(PlainHTTPTest, MalformedAnswersFail) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n"},
        {"status without digits", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n"},
        {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"},
        {"chunk size past any length", ok + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff1\r\nx"},
        {"chunk without its line end", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhiXX0\r\n\r\n"},
        {"endless headers", ok + "X-Long: " + std::string(300 * 1024, 'h')},
    };
    for (const auto& c : cases) {
        for (bool plain : {false, true}) {
            server.script({c.reply});
            net::Request request;
            request.url = server.url();
            PlainOutcome heard = run(request, plain);
            EXPECT_TRUE(heard.error) << c.name << (plain ? " plain" : " libcurl");
            EXPECT_EQ(heard.calls.back(), "completion") << c.name;
        }
    }
}

// Redirects as libcurl follows them: relative locations, a POST turned into a GET by 303 and kept by 307, and
// a loop broken after sixteen redirects.
TEST_F(PlainHTTPTest, RedirectsAreFollowedAsLibcurlFollowsThem) {
    auto redirect = [](int status, const std::string& location) {
        return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
               "\r\nContent-Length: 3\r\n\r\nold";
    };
    const std::string answer = answerWithLength("HTTP/1.1 200 OK\r\n", "new");
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string method;
        std::optional<int> error;
        std::vector<std::string> requestLines; // what the server was asked, in order
    };
    const Case cases[] = {
        {"relative", {redirect(302, "../c/d?e=f"), answer}, "GET", {}, {"GET /a/b?c=d", "GET /c/d?e=f"}},
        {"absolute path", {redirect(301, "/x"), answer}, "HEAD", {}, {"HEAD /a/b?c=d", "HEAD /x"}},
        {"see other", {redirect(303, "/x"), answer}, "POST", {}, {"POST /a/b?c=d", "GET /x"}},
        {"temporary keeps the POST", {redirect(307, "/x"), answer}, "POST", {}, {"POST /a/b?c=d", "POST /x"}},
        {"loop", {redirect(302, "/loop")}, "GET", net::ErrorTooManyRedirects, {}},
    };
    for (const auto& c : cases) {
        std::optional<PlainOutcome> first;
        std::vector<std::string> firstRequests;
        for (bool plain : {false, true}) {
            server.script(c.replies);
            PlainOutcome heard = run(asking(c.method), plain);
            EXPECT_EQ(heard.error, c.error) << c.name << (plain ? " plain" : " libcurl");
            std::vector<std::string> lines;
            for (const auto& asked : server.requests()) {
                lines.push_back(asked.substr(0, asked.find(" HTTP/1.1")));
                if (lines.back().starts_with("POST"))
                    EXPECT_TRUE(asked.ends_with("\r\n\r\nk=v")) << c.name;
            }
            if (!c.requestLines.empty())
                EXPECT_EQ(lines, c.requestLines) << c.name << (plain ? " plain" : " libcurl");
            if (!first) {
                first = heard;
                firstRequests = lines;
            } else {
                EXPECT_EQ(heard, *first) << c.name;
                EXPECT_EQ(lines, firstRequests) << c.name;
            }
        }
    }
}

// The same request reaches the server in the same words whichever path sends it.
TEST_F(PlainHTTPTest, RequestsGoOutAsLibcurlSendsThem) {
    struct Case {
        const char* method;
        net::Headers headers;
        std::string body;
    };
    const Case cases[] = {
        {"GET", {{"Api-Key", "k"}, {"Accept-Encoding", "deflate, gzip"}}, ""},
        {"GET", {{"Accept", "application/json"}, {"User-Agent", "Other"}, {"X-Empty", ""}}, ""},
        {"POST", {{"Api-Key", "k"}}, "a=1&b=2"},
        {"POST", {{"Content-Type", "application/json"}}, "{}"},
        {"POST", {}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> sent;
        for (bool plain : {false, true}) {
            server.script({answerWithLength("HTTP/1.1 200 OK\r\n", "")});
            net::Request request;
            request.url = server.url("/p?q=1");
            request.method = c.method;
            request.headers = c.headers;
            request.body = c.body;
            EXPECT_FALSE(run(request, plain).error);
            ASSERT_EQ(server.requests().size(), 1u);
            // Header lines in any order: the request line first, the body last.
            std::string asked = server.requests()[0];
            const size_t headEnd = asked.find("\r\n\r\n");
            std::vector<std::string> lines;
            for (size_t at = 0; at < headEnd;) {
                const size_t end = asked.find("\r\n", at);
                lines.push_back(asked.substr(at, end - at));
                at = end + 2;
            }
            std::sort(lines.begin() + 1, lines.end());
            lines.push_back(asked.substr(headEnd + 4));
            if (sent.empty())
                sent = lines;
            else
                EXPECT_EQ(lines, sent) << c.method;
        }
    }
}

// A server may close a connection that waited too long for its request (a busy program held its loop between
// connecting and sending). The request goes again on a new connection where that cannot act twice: always
// when none of it had been sent, an idempotent one also after; a POST the server may have read fails instead.
TEST_F(PlainHTTPTest, RequestsGoAgainWhenTheServerClosedBeforeAnswering) {
    const std::string answer = answerWithLength("HTTP/1.1 200 OK\r\n", "fine");
    const std::string hangUp = ScriptedHTTPServer::kHangUp;
    const size_t most = 1 + net::plain::Exchange::kMaximumFreshConnections;
    struct Case {
        const char* name;
        std::string method;
        std::vector<std::string> replies; // "": the request read, nothing answered
        std::optional<int> error;
        size_t requestsRead;
    };
    const Case cases[] = {
        {"GET, closed while idle", "GET", {hangUp, answer}, {}, 1},
        {"POST, closed while idle", "POST", {hangUp, answer}, {}, 1},
        {"GET, closed unanswered", "GET", {"", answer}, {}, 2},
        {"POST, closed unanswered", "POST", {"", answer}, net::ErrorNetworkConnectionLost, 1},
        {"GET, never answered", "GET", {""}, net::ErrorNetworkConnectionLost, most},
    };
    for (const auto& c : cases) {
        server.script(c.replies);
        // The transfer connects at once; its loop is held until the server has hung up.
        PlainOutcome heard = run(asking(c.method), true, [&] {
            if (c.replies.front() == hangUp)
                server.waitForHangUps(1);
        });
        EXPECT_TRUE(heard.completed) << c.name;
        EXPECT_EQ(heard.error, c.error) << c.name;
        EXPECT_EQ(heard.body, c.error ? "" : "fine") << c.name;
        EXPECT_EQ(server.requests().size(), c.requestsRead) << c.name;
        for (const auto& asked : server.requests())
            EXPECT_TRUE(asked.starts_with(c.method + " /a/b?c=d")) << c.name;
    }
}

// A start that makes only plain requests never maps libcurl (and the tens of libraries it brings).
TEST(PlainHTTPLibraryTest, PlainRequestsLeaveLibcurlUnloaded) {
    auto libcurlMapped = [] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find("libcurl") != std::string::npos)
                return true;
        return false;
    };
    if (libcurlMapped())
        GTEST_SKIP() << "another test of this process loaded libcurl";
    ScriptedHTTPServer server;
    server.script({answerWithLength("HTTP/1.1 200 OK\r\n", "fine")});
    fnd::RunLoop loop{std::make_shared<fnd::VirtualClock>()};
    bool done = false;
    std::string body;
    net::TransferCallbacks callbacks;
    callbacks.data = [&](std::string_view chunk) { body.append(chunk); };
    callbacks.completion = [&](const std::optional<net::Error>& error) {
        EXPECT_FALSE(error);
        done = true;
    };
    net::Request request;
    request.url = server.url();
    auto transfer = net::Transfer::start(request, callbacks, &loop);
    ASSERT_TRUE(loop.runUntil([&] { return done; }, 20));
    EXPECT_EQ(body, "fine");
    EXPECT_FALSE(libcurlMapped());
}
