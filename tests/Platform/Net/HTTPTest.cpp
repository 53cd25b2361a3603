/*
 * Runs HTTP transfers against a local event server and checks what their callbacks report, in
 * which order, and what the server received. The fixture's run() starts a transfer and turns the
 * run loop until it completes; tests that cancel or time out use start() and move the loop's
 * virtual clock themselves. Faults queued on the server produce broken, slow, oversized or
 * redirected answers. A second fixture adds a TLS server beside the plain one.
 */
#include "Platform/Net/HTTP.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using eventserver::Fault;

namespace {

// What one transfer reported, in order.
struct Outcome {
    // The kinds of callback in the order they came, with neighbouring data calls noted once.
    std::vector<std::string> calls;
    // Stays empty when a transfer fails before any answer.
    std::optional<net::Response> response;
    std::string body;
    std::vector<std::pair<int64_t, int64_t>> uploads;
    bool completed = false;
    std::optional<net::Error> error;
};

class HTTPTest : public ::testing::Test {
protected:
    void SetUp() override {
        eventserver::Options options;
        options.apiKey3 = "key3";
        options.apiKey4 = "key4";
        options.timestamp = 1234;
        // The server wakes this loop as well, so a wait on the server's state is checked again
        // when that state changes.
        options.alsoWake = &loop;
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        eventserver::EventContent event;
        event.eventJSON = R"({"event":{"data":{"id":42,"name":"Harbour Fair"}}})";
        event.modulesJSON = R"({"version":1,"modules":{}})";
        server->publish(42, event);
    }

    // The callbacks write into the caller's outcome by reference, so it has to outlive the
    // transfer or the transfer has to be cancelled first.
    std::shared_ptr<net::Transfer> start(net::Request request, Outcome& outcome) {
        net::TransferCallbacks callbacks;
        callbacks.response = [&outcome](const net::Response& response) {
            outcome.calls.push_back("response");
            outcome.response = response;
        };
        callbacks.data = [&outcome](std::string_view chunk) {
            // How many chunks a body comes in is up to the network. Folding neighbours into one
            // entry lets tests compare the whole list of calls.
            if (outcome.calls.empty() || outcome.calls.back() != "data")
                outcome.calls.push_back("data");
            outcome.body.append(chunk);
        };
        callbacks.uploadProgress = [&outcome](int64_t sent, int64_t total) {
            outcome.uploads.emplace_back(sent, total);
        };
        callbacks.completion = [&outcome](const std::optional<net::Error>& error) {
            outcome.calls.push_back("completion");
            outcome.completed = true;
            outcome.error = error;
        };
        return net::Transfer::start(std::move(request), std::move(callbacks), &loop);
    }

    // For transfers expected to end by themselves. The handle is held until the completion has
    // come.
    Outcome run(net::Request request) {
        Outcome outcome;
        auto transfer = start(std::move(request), outcome);
        EXPECT_TRUE(loop.runUntil([&] { return outcome.completed; }, 20));
        return outcome;
    }

    // Sets no headers; a test adds the key its path calls for.
    net::Request request(std::string path, std::string method = "GET") {
        net::Request r;
        r.method = std::move(method);
        r.url = server->baseURL() + path;
        return r;
    }

    // Tests call this before they move the clock or cancel, so that the request is known to have
    // reached the server and is not still connecting.
    void waitForRequests(size_t count) {
        ASSERT_TRUE(loop.runUntil([&] { return server->requests().size() >= count; }, 20));
    }

    // The order of these members matters: the loop is built on the clock, and the server holds a
    // pointer to the loop, so it must be destroyed first.
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    std::unique_ptr<eventserver::EventServer> server;
};

} // namespace

TEST_F(HTTPTest, GetDeliversResponseThenBodyThenCompletion) {
    auto r = request("/v1.1/events/42/full?lang=fr");
    r.headers = {{"Api-Key", "key4"}, {"Accept", "application/json"}};
    Outcome outcome = run(r);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"response", "data", "completion"}));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    // The length of the modules JSON published in SetUp().
    EXPECT_EQ(outcome.response->expectedContentLength, 26);
    EXPECT_EQ(net::findHeader(outcome.response->headers, "content-type"), "application/json");
    EXPECT_EQ(outcome.body, R"({"version":1,"modules":{}})");

    auto recorded = server->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].query, "lang=fr");
    EXPECT_EQ(recorded[0].header("Api-Key"), "key4");
    EXPECT_FALSE(recorded[0].hasHeader("Expect"));
}

TEST_F(HTTPTest, BodiesOfEveryMethodArriveByteForByte) {
    // The length is given because the text contains a zero byte, where a plain literal would end
    // after "a". The line break and the 0xff byte would show any conversion on the way.
    const std::string binary("a\0b\r\n\xff--", 8);
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
        // Without this the record would grow with each method and the count of one would fail from
        // the second on.
        server->clearRequests();
        auto r = request("/api/send/photo", method);
        r.headers = {{"Api-Key", "key3"}, {"Content-Type", "application/octet-stream"}};
        r.body = binary;
        Outcome outcome = run(r);
        EXPECT_FALSE(outcome.error) << method;
        EXPECT_EQ(outcome.body, R"({"success":"ok"})") << method;
        auto recorded = server->requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, method);
        EXPECT_EQ(recorded[0].body, binary) << method;
        EXPECT_EQ(recorded[0].header("Content-Type"), "application/octet-stream");
    }
}

TEST_F(HTTPTest, CompressedAnswerIsDecodedAndAnnouncesTheCompressedLength) {
    eventserver::EventContent big;
    // Twenty thousand equal letters, so the compressed answer is sure to be much shorter than the
    // decoded one.
    big.eventJSON = R"({"event":{"data":{"id":7,"name":")" + std::string(20000, 'n') + R"("}}})";
    server->publish(7, big);
    auto r = request("/api/data/event", "POST");
    r.headers = {{"Api-Key", "key3"}, {"Accept-Encoding", "deflate, gzip"}};
    r.body = "idEvent=7";
    Outcome outcome = run(r);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.body, big.eventJSON);
    EXPECT_EQ(net::findHeader(outcome.response->headers, "Content-Encoding"), "gzip");
    // The announced length is that of the compressed bytes while the body arrives decoded, so the
    // two cannot be compared to tell whether an answer is complete.
    EXPECT_LT(outcome.response->expectedContentLength, static_cast<int64_t>(big.eventJSON.size()));
    EXPECT_EQ(server->requests()[0].header("Accept-Encoding"), "deflate, gzip");
}

TEST_F(HTTPTest, ErrorStatusesAreAnswersNotFailures) {
    // The last number is how many requests the fault applies to; -1, used further down, keeps it
    // until clearFaults().
    server->addFault({Fault::Kind::Status, "", 503, "busy", 0, 1});
    Outcome outcome = run(request("/anything"));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.response->statusCode, 503);
    EXPECT_EQ(outcome.body, "busy");
}

TEST_F(HTTPTest, BrokenAnswersFailAfterWhatArrived) {
    struct Case {
        Fault::Kind kind;
        size_t delivered;
    };
    // Both answers announce 5000 bytes. One breaks off after 100 and the other before any, yet the
    // response and the bytes that did arrive are reported ahead of the error.
    for (auto c : {Case{Fault::Kind::CutShort, 100}, Case{Fault::Kind::Drop, 0}}) {
        server->addFault({c.kind, "", 0, std::string(5000, 'z'), 100, 1});
        Outcome outcome = run(request("/api/data/event"));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, net::ErrorNetworkConnectionLost);
        EXPECT_EQ(outcome.body.size(), c.delivered);
        EXPECT_EQ(outcome.response->expectedContentLength, 5000);
        EXPECT_EQ(outcome.calls.back(), "completion");
    }
}

TEST_F(HTTPTest, IdleTransferTimesOutOnTheLoopClock) {
    server->addFault({Fault::Kind::Stall, "", 0, "", 0, -1});
    auto r = request("/api/data/timestamp");
    r.timeout = 15;
    Outcome outcome;
    auto transfer = start(r, outcome);
    waitForRequests(1);
    // The clock is virtual, so no real time passes: 14.5 seconds is short of the 15 allowed, and
    // one more makes 15.5.
    loop.advance(14.5);
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(transfer->isRunning());
    loop.advance(1);
    ASSERT_TRUE(outcome.completed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, net::ErrorTimedOut);
    EXPECT_FALSE(transfer->isRunning());
    server->clearFaults();
}

TEST_F(HTTPTest, CancelledTransferReportsNothingMore) {
    server->addFault({Fault::Kind::Stall, "", 0, "", 0, -1});
    Outcome outcome;
    auto transfer = start(request("/api/data/timestamp"), outcome);
    waitForRequests(1);
    transfer->cancel();
    EXPECT_FALSE(transfer->isRunning());
    server->clearFaults(); // the server answers now, to nobody
    // Gives a timer left behind by the cancelled transfer two minutes of loop time in which to
    // fire.
    loop.advance(120);
    Outcome after = run(request("/api/data/timestamp")); // the loop goes on serving others
    EXPECT_FALSE(after.error);
    // Cancelling is silent: not even the completion is called.
    EXPECT_TRUE(outcome.calls.empty());
}

TEST_F(HTTPTest, CancelFromTheResponseCallbackStopsTheRest) {
    Outcome outcome;
    // Declared ahead of the callbacks because one of them cancels through it. It is assigned
    // before the loop is turned, so the response callback finds it set.
    std::shared_ptr<net::Transfer> transfer;
    net::TransferCallbacks callbacks;
    callbacks.response = [&](const net::Response&) {
        outcome.calls.push_back("response");
        transfer->cancel();
    };
    callbacks.data = [&](std::string_view) { outcome.calls.push_back("data"); };
    callbacks.completion = [&](const std::optional<net::Error>&) { outcome.calls.push_back("completion"); };
    auto r = request("/v1.1/events/42/full");
    r.headers = {{"Api-Key", "key4"}};
    transfer = net::Transfer::start(r, callbacks, &loop);
    ASSERT_TRUE(loop.runUntil([&] { return !outcome.calls.empty(); }, 20));
    Outcome after = run(request("/api/data/timestamp")); // the loop goes on serving others
    EXPECT_TRUE(after.completed);
    EXPECT_EQ(outcome.calls, std::vector<std::string>{"response"});
}

TEST_F(HTTPTest, UploadProgressReachesTheBodySize) {
    auto r = request("/api/send/photo", "POST");
    r.headers = {{"Api-Key", "key3"}};
    // Three MiB, 3145728 bytes, is too much for one write, so progress comes in steps. Only the
    // last step is fixed: everything sent, out of the same total.
    r.body = std::string(3 * 1024 * 1024, 'p');
    Outcome outcome = run(r);
    EXPECT_FALSE(outcome.error);
    ASSERT_FALSE(outcome.uploads.empty());
    EXPECT_EQ(outcome.uploads.back().first, 3 * 1024 * 1024);
    EXPECT_EQ(outcome.uploads.back().second, 3 * 1024 * 1024);
    EXPECT_EQ(server->requests()[0].body.size(), r.body.size());
}

TEST_F(HTTPTest, FailuresBeforeAnyAnswer) {
    // A port nobody listens on: the stand-in's port once it stopped.
    int port = server->port();
    // Stopping the server frees its port, so connections to it are refused. The port has to be
    // read before this.
    server->stop();
    struct Case {
        std::string url;
        int code;
    };
    // The third URL never closes its bracket and so cannot be parsed. The https one fails like the
    // first, since the connection is refused before TLS begins.
    for (const auto& c :
         {Case{"http://127.0.0.1:" + std::to_string(port) + "/api/data/event", net::ErrorCannotConnectToHost},
          Case{"file:///etc/passwd", net::ErrorUnsupportedURL}, Case{"http://[::1/", net::ErrorBadURL},
          Case{"https://127.0.0.1:" + std::to_string(port) + "/", net::ErrorCannotConnectToHost}}) {
        net::Request r;
        r.url = c.url;
        Outcome outcome = run(r);
        ASSERT_TRUE(outcome.error) << c.url;
        EXPECT_EQ(outcome.error->code, c.code) << c.url;
        EXPECT_TRUE(outcome.body.empty());
        // Without an answer there is no response call, only the completion with its error.
        EXPECT_EQ(outcome.calls, std::vector<std::string>{"completion"});
    }
}

TEST_F(HTTPTest, TlsToAPlainServerFailsSecurely) {
    auto r = request("/api/data/timestamp");
    // Swaps the scheme and keeps the port, so a TLS handshake meets a server that speaks plain
    // HTTP.
    r.url.replace(0, 4, "https");
    Outcome outcome = run(r);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, net::ErrorSecureConnectionFailed);
}

TEST_F(HTTPTest, HeaderValuesCannotInjectHeaders) {
    auto r = request("/api/data/timestamp");
    // The line break inside the value would start a second header if it were sent as it stands.
    // The request itself must still arrive, once.
    r.headers = {{"Api-Key", "key3\r\nX-Injected: yes"}};
    run(r);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_FALSE(server->requests()[0].hasHeader("X-Injected"));
}

TEST_F(HTTPTest, ManyTransfersAtOnceEachGetTheirOwnAnswer) {
    // Sized before any transfer starts, because the callbacks keep references to the elements and
    // a growing vector would move them.
    std::vector<Outcome> outcomes(8);
    std::vector<std::shared_ptr<net::Transfer>> transfers;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        auto r = request("/api/data/event", "POST");
        r.headers = {{"Api-Key", "key3"}};
        // Odd transfers ask for the published event and even ones for an id that was not
        // published, so an answer handed to the wrong transfer shows up.
        r.body = i % 2 ? "idEvent=42" : "idEvent=1";
        transfers.push_back(start(r, outcomes[i]));
    }
    ASSERT_TRUE(loop.runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.completed; }); },
        20));
    for (size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i].body.find("Harbour") != std::string::npos, i % 2 == 1) << i;
}

// A server that sends a byte now and then keeps resetting the idle timeout; the floor on the rate ends it.
TEST_F(HTTPTest, ATransferSlowerThanTheFloorTimesOutOnTheLoopClock) {
    // One byte every 5 real milliseconds, while the timeouts run on the loop's clock. The steps
    // below tie the two together.
    Fault trickle{Fault::Kind::Trickle, "", 0, std::string(4096, 't'), 0, -1};
    trickle.intervalMilliseconds = 5;
    server->addFault(trickle);
    auto r = request("/api/data/timestamp");
    // The floor asks for 1024 * 15 = 15360 bytes in the window, far more than the trickle
    // delivers.
    r.timeout = 15; // at least 1024 bytes a second over every 15 seconds
    Outcome outcome;
    auto transfer = start(r, outcome);
    // Waits for at least one new byte, then lets two seconds pass, so the idle time stays well
    // under 15. The check for completion ends the wait if the floor has already stopped the
    // transfer.
    auto aByteThenTwoSeconds = [&] {
        const size_t had = outcome.body.size();
        ASSERT_TRUE(loop.runUntil([&] { return outcome.body.size() > had || outcome.completed; }, 20));
        loop.advance(2);
    };
    for (int i = 0; i < 7; ++i) // 14 seconds
        aByteThenTwoSeconds();
    EXPECT_FALSE(outcome.completed) << "each byte holds off the idle timeout";
    aByteThenTwoSeconds(); // 16 seconds
    ASSERT_TRUE(outcome.completed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, net::ErrorTimedOut);
    EXPECT_FALSE(outcome.body.empty());
    // Fewer bytes than the full body: the transfer was ended by the floor and did not simply
    // finish.
    EXPECT_LT(outcome.body.size(), 4096u);
    EXPECT_FALSE(transfer->isRunning());

    // Without a floor the same server holds the transfer past the window.
    server->clearRequests();
    r.minimumBytesPerSecond = 0;
    Outcome unbounded;
    transfer = start(r, unbounded);
    // Ten steps make 20 seconds, beyond the 15 second window, with no gap longer than two.
    for (int i = 0; i < 10; ++i) {
        const size_t had = unbounded.body.size();
        ASSERT_TRUE(loop.runUntil([&] { return unbounded.body.size() > had; }, 20));
        loop.advance(2);
    }
    EXPECT_FALSE(unbounded.completed);
    // Still running at this point, so it is cancelled before the outcome its callbacks write to
    // goes away.
    transfer->cancel();
    server->clearFaults();
}

TEST_F(HTTPTest, BodiesPastTheirLimitFailOnceDecodedAlso) {
    struct Case {
        const char* name;
        Fault fault;
        std::string acceptEncoding;
    };
    // One MiB, 1048576 bytes. The bodies below are three times that, and the decoded gzip 64
    // times.
    const int64_t limit = 1 << 20;
    const Case cases[] = {
        // 64 MiB of zeros in about 64 KiB of gzip: the limit holds on what it decodes to.
        {"gzip bomb", Fault{Fault::Kind::GzipBomb, "", 0, "", size_t(64) << 20, 1}, "gzip"},
        // An announced length past the limit fails before the body is read.
        {"announced", Fault{Fault::Kind::Status, "", 200, std::string(3 << 20, 'x'), 0, 1}, ""},
        // Without an announced length the body fails as it passes the limit.
        {"chunked", Fault{Fault::Kind::Chunked, "", 0, std::string(3 << 20, 'y'), 0, 1}, ""},
    };
    for (const auto& c : cases) {
        server->addFault(c.fault);
        auto r = request("/api/data/event");
        r.maximumBodySize = limit;
        if (!c.acceptEncoding.empty())
            r.headers = {{"Accept-Encoding", c.acceptEncoding}};
        Outcome outcome = run(r);
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code, net::ErrorDataLengthExceedsMaximum) << c.name;
        // Holds even when a chunk straddles the limit: what is handed on never exceeds it.
        EXPECT_LE(static_cast<int64_t>(outcome.body.size()), limit) << c.name;
        EXPECT_EQ(outcome.calls.back(), "completion") << c.name;
    }
    // At the limit itself the body arrives whole.
    server->addFault(Fault{Fault::Kind::Status, "", 200, std::string(limit, 'z'), 0, 1});
    auto r = request("/api/data/event");
    r.maximumBodySize = limit;
    Outcome whole = run(r);
    EXPECT_FALSE(whole.error);
    EXPECT_EQ(static_cast<int64_t>(whole.body.size()), limit);
}

// The stand-in speaks TLS with a certificate made for the test, which the transfers take as their authority.
class HTTPSTest : public HTTPTest {
protected:
    void SetUp() override {
        // The plain server runs as well, since the redirects need an http address to point to.
        HTTPTest::SetUp();
        const char* tmp = std::getenv("SARVIK_TEST_TMP");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "HTTPSTest";
        std::filesystem::create_directories(folder);
        std::string error;
        // The certificate has to exist before the server is set up with it and before the
        // transfers are told to accept it.
        ASSERT_TRUE(eventserver::makeSelfSignedCertificate(folder / "cert.pem", folder / "key.pem", &error))
            << error;
        eventserver::Options options;
        options.apiKey3 = "key3";
        options.timestamp = 1234;
        options.certificateFile = folder / "cert.pem";
        options.privateKeyFile = folder / "key.pem";
        secure = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(secure->start(&error)) << error;
        net::setCertificateAuthorityFile((folder / "cert.pem").string());
    }
    // The authority belongs to no single request, so it is reset after each test to keep this
    // certificate out of later ones.
    void TearDown() override { net::setCertificateAuthorityFile(""); }

    std::filesystem::path folder;
    std::unique_ptr<eventserver::EventServer> secure;
};

TEST_F(HTTPSTest, RedirectsStaySecure) {
    net::Request r;
    r.url = secure->baseURL() + "/api/data/timestamp";
    r.headers = {{"Api-Key", "key3"}};
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and proves that the request really uses TLS.
    ASSERT_EQ(r.url.rfind("https://127.0.0.1:", 0), 0u);
    Outcome plain = run(r);
    ASSERT_FALSE(plain.error) << plain.error->message;
    EXPECT_EQ(plain.body, "1234");

    // https to https is followed; https to http is refused before anything is asked of the plain server.
    struct Case {
        std::string location;
        std::optional<int> code;
    };
    // The last address is the plain server again with its scheme in capitals: schemes ignore case,
    // so the refusal must as well.
    for (const auto& c : {Case{secure->baseURL() + "/api/data/timestamp", std::nullopt},
                          Case{server->baseURL() + "/api/data/timestamp", net::ErrorSecureConnectionRequired},
                          Case{"HTTP://127.0.0.1:" + std::to_string(server->port()) + "/api/data/timestamp",
                               net::ErrorSecureConnectionRequired}}) {
        // Clears what earlier rounds left, so the empty list below speaks for this redirect alone.
        server->clearRequests();
        secure->addFault(Fault{Fault::Kind::Redirect, "/moved", 301, c.location, 0, 1});
        net::Request moved;
        moved.url = secure->baseURL() + "/moved";
        moved.headers = {{"Api-Key", "key3"}};
        Outcome outcome = run(moved);
        // Success turns into an empty optional, so one comparison covers both the followed
        // redirect and the refused ones.
        EXPECT_EQ(outcome.error ? std::optional(outcome.error->code) : std::nullopt, c.code) << c.location;
        EXPECT_TRUE(server->requests().empty()) << c.location;
        if (!c.code) {
            EXPECT_EQ(outcome.body, "1234");
        }
    }
    // A plain request may still be redirected to a plain address.
    server->addFault(Fault{Fault::Kind::Redirect, "/moved", 302, server->baseURL() + "/api/data/timestamp", 0, 1});
    auto r2 = request("/moved");
    r2.headers = {{"Api-Key", "key3"}};
    Outcome followed = run(r2);
    EXPECT_FALSE(followed.error);
    EXPECT_EQ(followed.body, "1234");
}

TEST_F(HTTPTest, ATransferInFlightHoldsTheProcessUnsettledAndNamesItselfWithoutItsQuery) {
    server->addFault({Fault::Kind::Stall, "/api/stall", 0, "", 0, -1});
    Outcome stalled;
    auto transfer = start(request("/api/stall?session=secret"), stalled);
    waitForRequests(1);
    // The stalled transfer keeps the loop busy, so settling has to give up after this short limit
    // and say what it was waiting for.
    auto result = fnd::settle(0.05, &loop);
    EXPECT_FALSE(result.settled);
    // The report names the method, the address up to the query and how many such transfers are
    // running. The query may hold session data and is left out.
    EXPECT_NE(result.busy.find("HTTP GET " + server->baseURL() + "/api/stall: 1"), std::string::npos) << result.busy;
    EXPECT_EQ(result.busy.find("secret"), std::string::npos);
    // Needed before the second half, where a transfer still stalled would keep the loop from
    // settling again.
    transfer->cancel();
    server->clearFaults();

    Outcome answered;
    auto next = start(request("/v1.1/events/42/full"), answered);
    // Settling turns the loop until the new transfer is done, so no separate wait for its
    // completion is needed.
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));
    EXPECT_TRUE(answered.completed);
    EXPECT_FALSE(stalled.completed);
}
