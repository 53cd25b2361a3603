/*
 * Runs a network engine against an event server on loopback and checks both ends: what the
 * handlers of an operation heard and what the server recorded. A test makes an operation from the
 * engine, attaches a Heard to it with listen(), enqueues it and then turns the shared run loop
 * until a handler has spoken or a request has arrived. The tests cover parameter encoding, file
 * uploads, failures, queueing and cancelling. Where silence is the expected result, the loop is
 * first left to settle, so that a late call would still be caught.
 */
#include "Platform/Net/NetworkEngine.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using eventserver::Fault;

namespace {

// What the handlers of one operation heard.
struct Heard {
    // Kept as a list rather than a flag, so a handler that runs twice, or a success followed by a
    // failure, shows up in the comparison.
    std::vector<std::string> calls;
    std::vector<double> progress;
    std::optional<net::Error> error;
    std::string body;
};

class NetworkEngineTest : public ::testing::Test {
protected:
    // The server must have started before the engine is made, because the engine's host string
    // contains the port the server reports.
    void SetUp() override {
        eventserver::Options options;
        options.apiKey3 = "key3";
        // Waits such as waitForRequests() sleep on the loop for something the server records, so
        // the server is given the loop to wake.
        options.alsoWake = &loop;
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        engine = net::NetworkEngine::make("127.0.0.1:" + std::to_string(server->port()),
                                          {{"Api-Key", "key3"}}, &loop);
        const char* tmp = std::getenv("SARVIK_TEST_TMP");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "network-engine";
        std::filesystem::create_directories(folder);
    }
    // The generator is static and would outlive the test that set it; an empty one is put back so
    // that a fixed boundary does not leak into the next test.
    void TearDown() override { net::NetworkOperation::setBoundaryGenerator({}); }

    // The handlers keep a reference to `heard`, which must stay alive for as long as one of them
    // can still run.
    void listen(const std::shared_ptr<net::NetworkOperation>& operation, Heard& heard) {
        operation->onUploadProgressChanged([&heard](double fraction) { heard.progress.push_back(fraction); });
        operation->addCompletionHandler(
            [&heard](net::NetworkOperation& done) {
                heard.calls.push_back("success");
                heard.body = done.responseData();
            },
            [&heard](net::NetworkOperation&, const net::Error& error) {
                heard.calls.push_back("failure");
                heard.error = error;
            });
    }
    // Returns at the first success or failure, so a second call has to be looked for afterwards by
    // settling the loop.
    void runUntilHeard(const Heard& heard) {
        ASSERT_TRUE(loop.runUntil([&] { return !heard.calls.empty(); }, 20));
    }
    // Counts the requests since the last clearRequests(), not since this call: a later wait in the
    // same test must include the earlier ones.
    void waitForRequests(size_t count) {
        ASSERT_TRUE(loop.runUntil([&] { return server->requests().size() >= count; }, 20));
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Members are destroyed in reverse order, so the engine and the server go before the loop
    // whose address they were given, and the loop is built from a clock that already exists.
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<net::NetworkEngine> engine;
    std::filesystem::path folder;
};

} // namespace

TEST_F(NetworkEngineTest, ParametersGoInTheQueryOrAsAFormAndTheHandlersRunOnce) {
    auto get = engine->operationWithPath("api/data/timestamp", {{"lang", "fr"}, {"q", "a b&c"}});
    // The "&" inside the value becomes %26, otherwise "c" would read as a parameter of its own.
    // The path was given without a leading slash and gets one; the POST below passes one and
    // reaches the same host.
    EXPECT_EQ(get->url(), "http://127.0.0.1:" + std::to_string(server->port()) +
                              "/api/data/timestamp?lang=fr&q=a%20b%26c");
    Heard heardGet;
    listen(get, heardGet);
    engine->enqueueOperation(get);
    EXPECT_TRUE(heardGet.calls.empty()); // never from inside the call
    runUntilHeard(heardGet);

    auto post = engine->operationWithPath("/api/send/report",
                                          {{"exhibitors[12][2]", "1"}, {"mymail", "a+b@x.org"}}, "POST");
    post->setHeader("Accept-Encoding", "deflate, gzip");
    Heard heardPost;
    listen(post, heardPost);
    engine->enqueueOperation(post);
    runUntilHeard(heardPost);
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop)); // nothing more to hear
    EXPECT_EQ(heardPost.calls, std::vector<std::string>{"success"});
    EXPECT_EQ(heardPost.body, R"({"success":"ok"})");
    EXPECT_EQ(heardPost.progress.back(), 1.0);

    auto recorded = server->requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].queryValues(),
              (std::map<std::string, std::string>{{"lang", "fr"}, {"q", "a b&c"}}));
    // Brackets in names are escaped too, and "+" becomes %2B because a bare "+" in a form stands
    // for a space.
    EXPECT_EQ(recorded[1].body, "exhibitors%5B12%5D%5B2%5D=1&mymail=a%2Bb%40x.org");
    EXPECT_EQ(recorded[1].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // This header was never set on the operation: it comes from the headers the engine was made
    // with in SetUp().
    EXPECT_EQ(recorded[1].header("Api-Key"), "key3");
    EXPECT_EQ(recorded[1].header("Accept-Encoding"), "deflate, gzip");
}

TEST_F(NetworkEngineTest, FilePartsMakeAMultipartBodyWithTheFilesOwnNames) {
    // With a fixed boundary the whole body can be compared byte for byte.
    net::NetworkOperation::setBoundaryGenerator([] { return std::string("BOUNDARY"); });
    std::string sound = writeFile("note.caf", std::string("caf\0\1\2", 6));
    auto post = engine->operationWithPath("api/send/report", {{"OS", "ios"}, {"idEvent", "42"}}, "POST");
    // The second argument becomes the field name of the part, while its filename is taken from the
    // path, here "note.caf".
    post->addFile(sound, "exhibitors_12_0.caf");
    Heard heard;
    listen(post, heard);
    engine->enqueueOperation(post);
    runUntilHeard(heard);
    EXPECT_EQ(heard.calls, std::vector<std::string>{"success"});

    auto recorded = server->requests("/api/send/report");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].header("Content-Type"), "multipart/form-data; boundary=\"BOUNDARY\"");
    // Text parts come first in the order of the parameters, then the file. The explicit length of
    // 6 keeps the zero byte and what follows it.
    EXPECT_EQ(recorded[0].body, "--BOUNDARY\r\nContent-Disposition: form-data; name=\"OS\"\r\n\r\nios\r\n"
                                "--BOUNDARY\r\nContent-Disposition: form-data; name=\"idEvent\"\r\n\r\n42\r\n"
                                "--BOUNDARY\r\nContent-Disposition: form-data; name=\"exhibitors_12_0.caf\"; "
                                "filename=\"note.caf\"\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Transfer-Encoding: binary\r\n\r\n" +
                                    std::string("caf\0\1\2", 6) + "\r\n--BOUNDARY--\r\n\r\n");
}

TEST_F(NetworkEngineTest, ErrorStatusesNetworkFailuresAndUnreadableFilesFail) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        bool missingFile;
        int code;
        // How many requests the server should have recorded: a dropped connection still counts as
        // 1, while a missing file fails the operation before anything is sent, hence 0.
        size_t requests;
    };
    const Case cases[] = {
        {"status", Fault{Fault::Kind::Status, "", 503, "busy", 0, 1}, false, 503, 1},
        {"drop", Fault{Fault::Kind::Drop, "", 0, "", 0, 1}, false, net::ErrorNetworkConnectionLost, 1},
        {"missing file", std::nullopt, true, net::ErrorFileDoesNotExist, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        if (c.fault)
            server->addFault(*c.fault);
        auto post = engine->operationWithPath("api/send/report", {{"a", "1"}}, "POST");
        if (c.missingFile)
            post->addFile((folder / "gone.caf").string(), "gone");
        Heard heard;
        listen(post, heard);
        engine->enqueueOperation(post);
        runUntilHeard(heard);
        EXPECT_EQ(heard.calls, std::vector<std::string>{"failure"});
        ASSERT_TRUE(heard.error);
        EXPECT_EQ(heard.error->code, c.code);
        EXPECT_TRUE(post->isFinished());
        EXPECT_EQ(server->requests().size(), c.requests);
        // A failed operation must also leave the engine, or it would go on holding a place in the
        // queue.
        EXPECT_EQ(engine->operationCount(), 0u);
    }
}

TEST_F(NetworkEngineTest, QueuedOperationsRunInTurnAndCancelledOnesSayNothing) {
    // With a single slot, the stalled operation keeps the other two waiting until it is cancelled.
    engine->setMaxConcurrentOperations(1);
    server->addFault({Fault::Kind::Stall, "/api/stall", 0, "", 0, -1});
    auto stalled = engine->operationWithPath("api/stall", {}, "POST");
    auto dropped = engine->operationWithPath("api/send/dropped", {}, "POST");
    auto last = engine->operationWithPath("api/send/last", {}, "POST");
    Heard heardStalled, heardDropped, heardLast;
    listen(stalled, heardStalled);
    listen(dropped, heardDropped);
    listen(last, heardLast);
    for (const auto& operation : {stalled, dropped, last})
        engine->enqueueOperation(operation);
    // Once its request has arrived, the first operation is known to hold the slot; the count of 3
    // below covers the running one and the two queued.
    waitForRequests(1);
    EXPECT_TRUE(stalled->isExecuting());
    EXPECT_EQ(engine->operationCount(), 3u);

    dropped->cancel(); // still queued: never sent
    EXPECT_TRUE(dropped->isCancelled());
    stalled->cancel(); // running: its slot goes to the next one
    runUntilHeard(heardLast);
    server->clearFaults();
    // A cancelled operation that still reported would do so late, so the loop settles before the
    // empty lists are checked.
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));

    EXPECT_TRUE(heardStalled.calls.empty());
    EXPECT_TRUE(heardDropped.calls.empty());
    EXPECT_EQ(heardLast.calls, std::vector<std::string>{"success"});
    EXPECT_TRUE(server->requests("/api/send/dropped").empty());
    EXPECT_EQ(engine->operationCount(), 0u);

    // An engine that goes cancels what it still holds.
    server->addFault({Fault::Kind::Stall, "/api/stall", 0, "", 0, -1});
    auto orphan = engine->operationWithPath("api/stall", {}, "POST");
    Heard heardOrphan;
    listen(orphan, heardOrphan);
    engine->enqueueOperation(orphan);
    // The list was not cleared: the stalled request and the last one make 2, the dropped one never
    // arrived, so the orphan's is the third.
    waitForRequests(3);
    // The test still holds the operation itself, so its state can be read after the engine is
    // gone.
    engine.reset();
    EXPECT_TRUE(orphan->isCancelled());
    server->clearFaults();
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));
    EXPECT_TRUE(heardOrphan.calls.empty());
}
