#include "NetworkTestSupport.h"

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Net/NetworkActivity.h"

#include <any>
#include <filesystem>
#include <fstream>

using eventserver::Fault;

namespace {

HVRequest eventRequest() {
    return HVRequest::postRequest("data/event", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
}

// A file the stand-in serves as it is (not compressed), with its length announced.
HVRequest fileRequest(const std::string& base) {
    return HVRequest::requestWithURL(base + "/files/42/blob.bin");
}

} // namespace

TEST_F(NetworkTest, AnswerEnvelopesDecode) {
    struct Case {
        std::string body;
        bool success;
        // Stays absent for successful cases. A failing case must set it, since the failure branch
        // reads it without checking.
        std::optional<std::int64_t> code;
        std::string text; // message on success, description on failure
    };
    const std::string unknown = fnd::localizedString("err_unknown");
    // A refusal needs a string under error: {"error":5} and {} both succeed without a message. A
    // root that is not an object, text that is not JSON and a byte that is not UTF-8 end in the
    // local failure with the general text.
    const std::vector<Case> cases = {
        {R"({"error":"Event closed"})", false, HVErrorCodeServerMessage, "Event closed"},
        {R"({"success":"ok"})", true, std::nullopt, "ok"},
        {R"({"success":"Tom &AMP; Jerry &amp;&Amp;"})", true, std::nullopt, "Tom & Jerry &&"},
        {R"({"error":5})", true, std::nullopt, ""},
        {R"({})", true, std::nullopt, ""},
        {R"([])", false, HVErrorCodeLocalFailure, unknown},
        {"", false, HVErrorCodeLocalFailure, unknown},
        {"not json", false, HVErrorCodeLocalFailure, unknown},
        {std::string("{\"error\":\"\xff\"}"), false, HVErrorCodeLocalFailure, unknown},
    };
    for (const auto& c : cases) {
        server->addFault({Fault::Kind::Envelope, "/api/send/", 0, c.body, 0, 1});
        auto delegate = std::make_shared<RecordingDelegate>();
        auto connection =
            send(HVRequest::postRequest("send/stats", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3),
                 delegate);
        std::string message;
        std::optional<HVError> error;
        EXPECT_EQ(connection->parseResultWithMessage(&message, &error), c.success) << c.body;
        if (c.success) {
            // Ampersand entities are replaced whatever their case, so "&amp;&Amp;" comes out as
            // "&&".
            EXPECT_EQ(message, c.text) << c.body;
            EXPECT_FALSE(error) << c.body;
        } else {
            ASSERT_TRUE(error) << c.body;
            EXPECT_EQ(error->code(), *c.code) << c.body;
            EXPECT_EQ(error->localizedDescription(), c.text) << c.body;
            EXPECT_EQ(error->domain(), "com.sarvik.tests");
        }
        // Both out-parameters may be null, and parsing again gives the same verdict, so the first
        // call must leave the received data usable.
        EXPECT_EQ(connection->parseResultWithMessage(nullptr, nullptr), c.success);
    }
}

TEST_F(NetworkTest, GarbageBytesGiveACleanError) {
    server->addFault({Fault::Kind::Garbage, "", 0, "", 0, 1});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = send(eventRequest(), delegate);
    // The transfer itself succeeded, so the delegate sees a normal finish. The bad content shows
    // up when the data is parsed.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"finish"});
    EXPECT_FALSE(HVDataJSON(connection->data()));
    std::optional<HVError> error;
    EXPECT_FALSE(connection->parseResultWithMessage(nullptr, &error));
    EXPECT_EQ(error->code(), HVErrorCodeLocalFailure);
}

TEST_F(NetworkTest, ContextIsHandedBackAndStatusesAreNotFailures) {
    server->addFault({Fault::Kind::Status, "", 404, R"({"error":"Not here"})", 0, 1});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection =
        HVConnection::connectionWithRequest(eventRequest(), delegate, std::any(std::string("search text")));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->done; }, 20));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"finish"});
    // An answer with status 404 still ends in finish and not fail, so a caller that cares about
    // the status has to read it.
    EXPECT_EQ(connection->statusCode(), 404);
    // any_cast needs the exact type, which is why the context is wrapped as a std::string above; a
    // bare literal would be held as a const char pointer and the cast would throw.
    EXPECT_EQ(std::any_cast<std::string>(connection->context()), "search text");
    EXPECT_FALSE(connection->didFail());
}

TEST_F(NetworkTest, ProgressRatiosFollowTheAnnouncedLength) {
    eventserver::EventContent event;
    event.eventJSON = "{}";
    // The environment has to provide SARVIK_TEST_TMP, since the folder path is built from it.
    event.filesFolder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "hvconnection-files";
    std::filesystem::create_directories(event.filesFolder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the content is published.
    std::ofstream(event.filesFolder / "blob.bin", std::ios::binary) << std::string(300000, 'b');
    server->publish(42, event);

    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = send(fileRequest(server->baseURL()), delegate);
    EXPECT_EQ(connection->expectedContentLength(), 300000);
    EXPECT_EQ(connection->data().size(), 300000u);
    ASSERT_FALSE(delegate->ratios.empty());
    // A ratio is the bytes received so far over the announced length: 150000 of 300000 would be
    // 0.5. It never falls and ends at 1.0 with the last bytes.
    EXPECT_TRUE(std::is_sorted(delegate->ratios.begin(), delegate->ratios.end()));
    EXPECT_GT(delegate->ratios.front(), 0);
    EXPECT_DOUBLE_EQ(delegate->ratios.back(), 1.0);

    // Without an announced length there is no ratio at all.
    server->addFault({Fault::Kind::Chunked, "", 0, std::string(100000, 'c'), 0, 1});
    auto unannounced = std::make_shared<RecordingDelegate>();
    auto chunked = send(fileRequest(server->baseURL()), unannounced);
    EXPECT_EQ(chunked->data().size(), 100000u);
    // Zero stands for a length that was not announced. Dividing by it would give no usable ratio,
    // so the delegate gets none.
    EXPECT_EQ(chunked->expectedContentLength(), 0);
    EXPECT_TRUE(unannounced->ratios.empty());
}

TEST_F(NetworkTest, ABodyCutShortIsAFailureWithWhatArrived) {
    struct Case {
        Fault::Kind kind;
        size_t delivered;
    };
    for (auto c : {Case{Fault::Kind::CutShort, 700}, Case{Fault::Kind::Drop, 0}}) {
        // The body has 2000 bytes and the fault is given 700. CutShort delivers those 700 before
        // the connection ends; Drop delivers none.
        server->addFault({c.kind, "", 0, std::string(2000, 'q'), 700, 1});
        auto delegate = std::make_shared<RecordingDelegate>();
        auto connection = send(eventRequest(), delegate);
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"fail"});
        EXPECT_TRUE(connection->didFail());
        // What arrived before the break stays readable, so data being present does not mean that
        // the transfer was complete.
        EXPECT_EQ(connection->data().size(), c.delivered);
        EXPECT_EQ(delegate->error->code, net::ErrorNetworkConnectionLost);
        EXPECT_EQ(connection->loadingActivity(), 0);
    }
}

TEST_F(NetworkTest, AStalledServerTimesOutAfterSixtySeconds) {
    server->addFault({Fault::Kind::Stall, "", 0, "", 0, -1});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = HVConnection::connectionWithRequest(eventRequest(), delegate);
    // The request has to be with the server before the clock moves, so that the wait measured is
    // the one for an answer.
    ASSERT_TRUE(waitForRequests(1));
    // 59 seconds stay just below the limit of sixty and the 2 further on make 61, so the timeout
    // must fall between the two checks.
    fnd::RunLoop::main().advance(59);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(connection->loadingActivity(), 1);
    EXPECT_TRUE(net::isNetworkActivityIndicatorVisible());
    fnd::RunLoop::main().advance(2);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"fail"});
    EXPECT_EQ(delegate->error->code, net::ErrorTimedOut);
    // The indicator goes off with the failure; a count left at 1 would keep it on after the
    // request ended.
    EXPECT_FALSE(net::isNetworkActivityIndicatorVisible());
    server->clearFaults();
}

TEST_F(NetworkTest, ACancelledConnectionReportsNothing) {
    server->addFault({Fault::Kind::Stall, "", 0, "", 0, -1});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = HVConnection::connectionWithRequest(eventRequest(), delegate);
    ASSERT_TRUE(waitForRequests(1));
    connection->cancel();
    // The activity ends within cancel() itself, as no later callback would be there to end it.
    EXPECT_EQ(connection->loadingActivity(), 0);
    EXPECT_FALSE(net::isNetworkActivityIndicatorVisible());
    server->clearFaults();
    // Goes well past the sixty-second limit, so a timer left behind by the cancelled request would
    // show up as a fail call.
    fnd::RunLoop::main().advance(120);
    auto other = std::make_shared<RecordingDelegate>();
    send(eventRequest(), other); // the loop keeps serving others meanwhile
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(delegate->ratios.empty());
}

TEST_F(NetworkTest, AConnectionThatIsNotStartedSendsNothingUntilStarted) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = HVConnection::connectionWithRequest(eventRequest(), delegate, false, {});
    // The request is finalized when the connection is made, not when it starts, so fields are to
    // be set before that.
    EXPECT_TRUE(connection->request().isFinalized());
    EXPECT_EQ(connection->loadingActivity(), 0);
    connection->start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->done; }, 20));
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(NetworkTest, ErrorReportsArriveRedacted) {
    std::vector<std::string> lines;
    // The sink writes into the local vector, so the previous one has to be put back before the
    // vector goes out of scope.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    HVRequest failed =
        HVRequest::postRequest("account/login", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    failed["login"] = "bo";
    failed["password"] = "hunter2";
    failed.setValue("Bearer SECRET-TOKEN", "Authorization");
    // The report quotes the failed request's body, so the fields are finalized before sendError()
    // is called.
    failed.finalizeRequest();
    failed.sendError("Login failed: " + std::string(5000, '!'));
    ASSERT_TRUE(waitForRequests(1, "/api/error/mail"));
    fnd::setLogSink(previous);

    auto report = server->requests("/api/error/mail")[0];
    EXPECT_EQ(report.header("Api-Key"), config->apiKey3());
    auto form = report.formValues();
    EXPECT_EQ(form["url"], server->baseURL() + "/api/account/login");
    EXPECT_NE(form["HTTPBody"].find("login=bo"), std::string::npos);
    // The field name stays and its value is replaced, so the report still tells which fields were
    // sent.
    EXPECT_NE(form["HTTPBody"].find("password=<redacted>"), std::string::npos);
    EXPECT_EQ(form["idEvent"], "42");
    // The text given has 14 + 5000 = 5014 characters; the report keeps its beginning and drops the
    // rest.
    EXPECT_LT(form["error"].size(), 2100u);
    EXPECT_EQ(form["error"].rfind("Login failed: !!!", 0), 0u);
    for (const auto& [name, value] : report.headers)
        EXPECT_EQ(value.find("SECRET-TOKEN"), std::string::npos);

    // Must hold before lines[0] to lines[4] are read below.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(42, '/'));
    EXPECT_EQ(lines[1], "Request : " + server->baseURL() + "/api/account/login");
    EXPECT_EQ(lines[4], std::string(42, '/'));
    for (const auto& line : lines)
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(HVDataJSONTest, ReplacesOnlyWholeAmpersandEntitiesAndLeavesRoomToParseInPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain", "plain"},
        {"&amp;", "&"},
        {"a &AmP; b", "a & b"},
        {"&amp;amp;", "&amp;"},
        {"&&amp;", "&&"},
        {"x&amp", "x&amp"},
        {"tail&", "tail&"},
        {"&am;p", "&am;p"},
    };
    // Replacement is a single pass whose output is not read again: "&amp;amp;" becomes "&amp;" and
    // not "&". Without the closing semicolon, as in "x&amp", the text stays as it is.
    for (const auto& [in, out] : cases) {
        auto text = HVDataJSON(in);
        ASSERT_TRUE(text) << in;
        EXPECT_EQ(*text, out) << in;
        // The parser works in the same buffer and needs this many spare bytes behind the text, so
        // they must be reserved along with it.
        EXPECT_GE(text->capacity() - text->size(), fnd::kJSONPadding) << in;
    }
    // The byte 0xff cannot occur in UTF-8, so there is no text to return.
    EXPECT_FALSE(HVDataJSON("\xff"));
}
