// HTTP/1.1 over a plain socket, for the http:// requests that need nothing of libcurl: an address with a
// literal IP host, GET, HEAD or POST, no proxy. Loading libcurl costs a start tens of libraries; the answers
// read here are parsed as hostile input (bounded header blocks, bounded chunk sizes, decoded sizes checked by
// the caller). Everything else (https, host names to resolve, other methods, proxies) stays with libcurl.
// Internal to Platform/Net: Transfer chooses the path.
#pragma once

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/HTTP.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net::plain {

// An http:// address the plain path can reach as it is.
struct Address {
    std::string url;        // as the answer reports it: scheme and host in lower case, at least "/" of path
    std::string host;       // as written in the address ("127.0.0.1", "[::1]")
    std::string hostHeader; // host, and the port when one was written
    std::string target;     // path and query, what the request line asks for
    sockaddr_storage socket{};
    socklen_t socketSize = 0;
};

// The address when the plain path takes it; nothing for everything else, which libcurl judges as before.
std::optional<Address> parseAddress(std::string_view url);

// The absolute address a Location header names, seen from `base`; nothing when it is not an address.
std::optional<std::string> resolveLocation(const Address& base, std::string_view location);

// True when the request itself (method, headers, environment) is one the plain path sends as libcurl would.
bool takesRequest(const Request& request);

// The request line, headers and body as they go on the wire.
std::string composeRequest(const Request& request, const Address& address);

// For tests that hold the plain path against libcurl's: false sends every request through libcurl.
void setEnabled(bool enabled);
bool enabled();

// One request and its answer on a connection of its own, driven by a run loop. Every event arrives on the
// loop's thread; after stop() none follows, even from inside an event.
//
// A server may close a connection that waited too long for its request (a busy program can hold its loop
// between the connection being made and the request going out). The request then goes again on a new
// connection: always when the close came before any byte of it was sent, since the server cannot have acted
// on it; for an idempotent request also when the close came after it was sent but before any byte of an
// answer. At most kMaximumFreshConnections times.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    struct Events {
        // Bytes moved or a connection made: the transfer is not idle.
        std::function<void()> activity;
        // The headers of the final answer (interim 1xx answers are skipped). The body follows unless the
        // handler stopped the exchange.
        std::function<void(Response& response)> head;
        std::function<void(std::string_view chunk)> data; // decoded when asked for
        std::function<void(int64_t sent, int64_t total)> upload;
        std::function<void(std::optional<Error> error)> done;
    };
    struct Options {
        bool headOnly = false;       // a HEAD request: the answer has no body whatever it announces
        bool decode = false;         // gzip and deflate bodies are decoded (the request asked for them)
        int64_t maximumBodySize = 0; // an announced length past it fails before the body; 0: none
        bool idempotent = false;     // asking again has the effect of asking once (GET, HEAD)
    };
    static constexpr int kMaximumFreshConnections = 2;

    static std::shared_ptr<Exchange> start(fnd::RunLoop& loop, const Address& address, std::string request,
                                           int64_t bodySize, Options options, Events events);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void stop();
    // Bytes sent and received so far, headers included.
    int64_t bytesMoved() const { return bytesMoved_; }

    struct Decoder;
    Exchange(fnd::RunLoop& loop, Address address, std::string request, int64_t bodySize, Options options,
             Events events);

private:
    enum class State { Connecting, Talking, Done };
    enum class Body { None, Length, Chunked, UntilClose };
    enum class Chunk { Size, Data, DataEnd, Trailer };

    void begin();
    bool closedByPeer() const;
    bool askAgain(bool requestSent);
    void ready(unsigned events);
    bool sendSome();
    bool receiveSome();
    void parse();
    bool parseHead();
    bool parseBody();
    std::string takeRemaining();
    bool deliver(std::string_view bytes);
    void endOfStream();
    void fail(Error error);
    void succeed();
    void close();

    fnd::RunLoop& loop_;
    Address address_;
    std::string out_;
    size_t sentBytes_ = 0;
    bool sendEnded_ = false; // the server took no more of the request: its answer is read all the same
    int freshConnections_ = 0;
    size_t headSize_ = 0; // the request's head, before its body
    int64_t bodySize_ = 0;
    Options options_;
    Events events_;
    int fd_ = -1;
    int connectError_ = 0; // a connection refused at once, reported from the loop
    fnd::RunLoop::WatchId watch_ = 0;
    State state_ = State::Connecting;
    bool stopped_ = false;
    int64_t bytesMoved_ = 0;
    int64_t bytesReceived_ = 0;

    std::string in_; // received, not yet parsed
    bool inHead_ = true;
    size_t headScanned_ = 0; // bytes of `in_` already searched for the end of the header block
    int headBlocks_ = 0;
    Body body_ = Body::None;
    int64_t remaining_ = 0;
    Chunk chunk_ = Chunk::Size;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace net::plain
