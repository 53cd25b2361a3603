#include "tools/eventserver/EventServer.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace fs = std::filesystem;
using eventserver::EventContent;
using eventserver::EventServer;
using eventserver::Fault;

namespace {

const char* kKey3 = "test-key-3";
const char* kKey4 = "test-key-4";

// The two keys differ so that a test can offer one API's key to the other and expect a refusal.
// The timestamp is fixed so that the timestamp route's body can be compared exactly.
eventserver::Options keyedOptions() {
    eventserver::Options options;
    options.apiKey3 = kKey3;
    options.apiKey4 = kKey4;
    options.timestamp = 1700000000;
    return options;
}

// The two versions are independent: version goes into the event text that the /api/data routes
// serve, modulesVersion into the modules text of the /v1.1 routes. The {{files}} mark is stored as
// it stands, and the server fills it in when it answers, since its base URL holds a port known
// only at run time.
EventContent sampleEvent(int version, int modulesVersion) {
    EventContent content;
    content.eventJSON = R"({"event":{"version":)" + std::to_string(version) +
                        R"(,"data":{"id":42,"name":"Harbour Fair","icon":"{{files}}/icon.png"}}})";
    content.modulesJSON = R"({"version":)" + std::to_string(modulesVersion) + R"(,"modules":{}})";
    content.message = "New halls";
    return content;
}

httplib::Headers key(const char* value) {
    return {{"Api-Key", value}};
}

// Gives each test an empty folder by deleting what an earlier run left under the same name, so two
// tests must not share a name. SARVIK_TEST_TMP has to be set, because a path cannot be built from
// a null pointer; the test environment sets it before any test runs.
fs::path testFolder(const std::string& name) {
    fs::path folder = fs::path(std::getenv("SARVIK_TEST_TMP")) / ("eventserver-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Compresses in one call into a buffer sized for bzip2's worst case, the input plus one percent
// plus 600 bytes: a 40-byte text gets 40 + 0 + 600 = 640.
std::string bzip2(const std::string& text) {
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    // Holds the buffer's capacity going in and the compressed size coming out, which is why the
    // string is cut to it afterwards.
    unsigned length = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()),
                             static_cast<unsigned>(text.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

// Starts a fresh server for each test, so requests and faults never carry over from one to the
// next. The client is made last because it needs the port of the started server, and as the later
// member it is destroyed first, before the server goes away.
class EventServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<EventServer>(keyedOptions());
        ASSERT_TRUE(server->start());
        server->publish(42, sampleEvent(7, 3));
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    std::unique_ptr<EventServer> server;
    std::unique_ptr<httplib::Client> client;
};

} // namespace

TEST_F(EventServerTest, ServesBothApiVersionsAndRecordsEachRequest) {
    auto event = client->Post("/api/data/event", key(kKey3), "idEvent=42&lang=fr%20FR",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->status, 200);
    EXPECT_NE(event->body.find("\"Harbour Fair\""), std::string::npos);
    // File references point at the server's own files of that event.
    EXPECT_NE(event->body.find(server->baseURL() + "/files/42/icon.png"), std::string::npos);

    auto modules = client->Get("/v1.1/events/42/full?lang=fr", key(kKey4));
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->body, R"({"version":3,"modules":{}})");

    auto timestamp = client->Post("/api/data/timestamp", key(kKey3), "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(timestamp);
    EXPECT_EQ(timestamp->body, "1700000000");

    // The record keeps the order of arrival. Header names match whatever their case, form values
    // come back decoded (fr%20FR as "fr FR"), and the query is kept without its question mark.
    auto recorded = server->requests();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/data/event");
    EXPECT_EQ(recorded[0].header("api-key"), kKey3);
    EXPECT_EQ(recorded[0].formValues().at("lang"), "fr FR");
    EXPECT_EQ(recorded[1].method, "GET");
    EXPECT_EQ(recorded[1].query, "lang=fr");
    // The argument narrows the record by path: of the three requests only the modules one contains
    // /full.
    EXPECT_EQ(server->requests("/full").size(), 1u);
}

TEST_F(EventServerTest, FillsEveryPlaceholderOfAnEventText) {
    EventContent content;
    // Covers two marks side by side, a mark for the server's own address, a mark after other text,
    // and an unclosed "{{files", which must come through unchanged instead of swallowing what
    // follows.
    content.eventJSON = R"(["{{files}}{{files}}/a.png","{{server}}","{{files","x{{files}}"])";
    server->publish(43, content);
    auto event =
        client->Post("/api/data/event", key(kKey3), "idEvent=43", "application/x-www-form-urlencoded");
    ASSERT_TRUE(event);
    const std::string files = server->baseURL() + "/files/43";
    EXPECT_EQ(event->body, "[\"" + files + files + "/a.png\",\"" + server->baseURL() + "\",\"{{files\",\"x" +
                               files + "\"]");
}

TEST_F(EventServerTest, RefusesMissingOrWrongKeys) {
    struct Case {
        std::string path;
        const char* key;
    };
    // A null key sends no Api-Key header at all. The middle two cases send a valid key to the
    // wrong API: each key opens only its own routes.
    for (const auto& c : {Case{"/api/data/event", nullptr}, Case{"/api/data/event", kKey4},
                          Case{"/v1.1/events/42/full", kKey3}, Case{"/stat", nullptr}}) {
        auto answer =
            c.key ? client->Post(c.path, key(c.key), "idEvent=42", "application/x-www-form-urlencoded")
                  : client->Post(c.path, "idEvent=42", "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, 401) << c.path;
        EXPECT_EQ(answer->body, R"({"error":"Invalid API key"})");
    }
}

TEST_F(EventServerTest, PublishingAVersionAnnouncesAnUpdate) {
    auto v3Check = [&](int version) {
        return client->Post("/api/data/isupdated", key(kKey3),
                            "idEvent=42&version=" + std::to_string(version),
                            "application/x-www-form-urlencoded");
    };
    auto v4Check = [&](int version) {
        return client->Get("/v1.1/events/42/isupdated/" + std::to_string(version), key(kKey4));
    };
    // An up-to-date client gets an empty file name and size 0 from one API and a flag from the
    // other. The numbers differ because the first compares the event's version, 7, and the second
    // the modules' version, 3.
    EXPECT_EQ(v3Check(7)->body, R"({"file":"","size":0})");
    EXPECT_EQ(v4Check(3)->body, R"({"isuptodate":true})");

    EventContent next = sampleEvent(8, 4);
    next.updateJSON = R"({"event":{"version":8}})";
    // Deltas are keyed by the version the client already has: entry 3 brings a client from 3 to 4.
    next.modulesDeltas[3] = R"({"version":4,"modules":{"news":[]}})";
    server->publish(42, next);

    std::string file = server->baseURL() + "/updates/42/8.json";
    // The update file is named after the new version, 8, not after the 7 the client sent.
    EXPECT_EQ(v3Check(7)->body, R"({"file":")" + file + R"(","size":1,"message":"New halls"})");
    EXPECT_EQ(v4Check(3)->body, R"({"isuptodate":false,"size":1,"message":"New halls"})");
    EXPECT_EQ(client->Get("/updates/42/8.json")->body, next.updateJSON);
    EXPECT_EQ(client->Get("/v1.1/events/42/full/3", key(kKey4))->body, next.modulesDeltas[3]);
    // A version without a delta gets the full modules.
    EXPECT_EQ(client->Get("/v1.1/events/42/full/1", key(kKey4))->body, next.modulesJSON);
}

TEST_F(EventServerTest, CataloguesEventsAndSearchesThem) {
    EventContent other;
    other.eventJSON = R"({"event":{"data":{"id":43,"name":"Spring Books"}}})";
    server->publish(43, other);
    auto all = client->Post("/api/data/events", key(kKey3), "multi=1", "application/x-www-form-urlencoded");
    EXPECT_EQ(all->body, R"({"events":[{"id":42,"name":"Harbour Fair","icon":")" + server->baseURL() +
                             R"(/files/42/icon.png"},{"id":43,"name":"Spring Books"}]})");
    // The first search finds "Spring Books" despite the lower case. The second decodes to "#43",
    // which finds an event by its id.
    for (const char* search : {"search=books", "search=%2343"}) {
        auto found =
            client->Post("/api/data/events", key(kKey3), search, "application/x-www-form-urlencoded");
        EXPECT_EQ(found->body, R"({"events":[{"id":43,"name":"Spring Books"}]})") << search;
    }
}

TEST(EventServer, LoadsEventFoldersPlainOrBzip2AndServesTheirFilesOnly) {
    fs::path root = testFolder("folders");
    fs::create_directories(root / "Event42" / "img");
    // The compressed file still ends in .json and the plain one next to it has no extension, so
    // the loader can't go by the name to tell whether a file is packed.
    writeFile(root / "Event42" / "Event.json", bzip2(R"({"event":{"version":2,"data":{"id":42}}})"));
    writeFile(root / "Event42" / "Modules", R"({"version":5})");
    writeFile(root / "Event42" / "img" / "logo.png", "PNGDATA");
    writeFile(root / "secret.txt", "secret");

    // The events folder must be in the options before the server is built from them.
    auto options = keyedOptions();
    options.eventsFolder = root;
    EventServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    EXPECT_EQ(
        client.Post("/api/data/event", key(kKey3), "idEvent=42", "application/x-www-form-urlencoded")->body,
        R"({"event":{"version":2,"data":{"id":42}}})");
    EXPECT_EQ(client.Get("/v2/events/42/full", key(kKey4))->body, R"({"version":5})");
    auto logo = client.Get("/files/42/img/logo.png");
    EXPECT_EQ(logo->body, "PNGDATA");
    EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
    // secret.txt does exist one level above the event's folder, so a 404 for it means the path was
    // refused, not that the file was missing. The other cases are an encoded "..", a double slash
    // that leaves an absolute path after the event's id, and an event that was never loaded.
    for (const char* path : {"/files/42/../secret.txt", "/files/42/%2E%2E/secret.txt",
                             "/files/42//etc/passwd", "/files/7/img/logo.png"})
        EXPECT_EQ(client.Get(path)->status, 404) << path;

    // Starts like a bzip2 stream but does not unpack, so loading must fail and the error must name
    // the file at fault.
    writeFile(root / "Event42" / "Event.json", "BZh9 not really");
    std::string error;
    EXPECT_FALSE(EventServer::loadEventFolder(root / "Event42", &error));
    EXPECT_NE(error.find("Event.json"), std::string::npos);
}

TEST_F(EventServerTest, FaultsReplaceTheAnswer) {
    // The fields are the kind, the part of the path it applies to, a status, a body, the number of
    // bytes to let through, and how many requests it lasts for. An envelope puts an error text
    // into an ordinary 200 answer.
    server->addFault({Fault::Kind::Envelope, "/api/data/event", 0, R"({"error":"Closed"})", 0, 1});
    auto envelope =
        client->Post("/api/data/event", key(kKey3), "idEvent=42", "application/x-www-form-urlencoded");
    EXPECT_EQ(envelope->status, 200);
    EXPECT_EQ(envelope->body, R"({"error":"Closed"})");
    // The fault was for one request only.
    auto normal =
        client->Post("/api/data/event", key(kKey3), "idEvent=42", "application/x-www-form-urlencoded");
    EXPECT_NE(normal->body.find("Harbour Fair"), std::string::npos);

    server->addFault({Fault::Kind::Status, "/v1.1/", 503, "busy", 0, 1});
    auto status = client->Get("/v1.1/events/42/full", key(kKey4));
    EXPECT_EQ(status->status, 503);
    EXPECT_EQ(status->body, "busy");

    // An empty path matches any request.
    server->addFault({Fault::Kind::Garbage, "", 0, "", 0, 1});
    auto garbage = client->Get("/v1.1/events/42/full", key(kKey4));
    EXPECT_EQ(garbage->status, 200);
    // Without the cast, a signed char holding 0xff would compare as -1 and never equal 255.
    EXPECT_EQ(static_cast<unsigned char>(garbage->body[0]), 0xff);

    // The receiver collects what arrives before the connection breaks: 10 of the 1000 bytes for
    // CutShort, none for Drop. Both must reach the client as a failed request, not as a short but
    // successful one. These two bring the test's requests to six.
    for (auto kind : {Fault::Kind::CutShort, Fault::Kind::Drop}) {
        server->addFault({kind, "", 0, std::string(1000, 'a'), 10, 1});
        std::string received;
        auto cut = client->Get("/v1.1/events/42/full", key(kKey4), [&](const char* data, size_t length) {
            received.append(data, length);
            return true;
        });
        EXPECT_FALSE(cut);
        EXPECT_EQ(received.size(), kind == Fault::Kind::CutShort ? 10u : 0u);
    }
    // Faults fire before the key check, and every request is still recorded.
    EXPECT_EQ(server->requests().size(), 6u);
}

TEST_F(EventServerTest, StalledRequestWaitsUntilReleased) {
    // A count of -1 keeps the fault in place until it is cleared. The stalled request is recorded
    // on arrival, before it is held, which is what lets the loop below see it.
    server->addFault({Fault::Kind::Stall, "/api/data/timestamp", 0, "", 0, -1});
    auto stalled = std::async(std::launch::async, [&] {
        httplib::Client other("127.0.0.1", server->port());
        return other.Post("/api/data/timestamp", key(kKey3), "", "application/x-www-form-urlencoded");
    });
    EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Wait for the request to arrive before releasing it, without sleeping on a timer.
    while (server->requests("/timestamp").empty())
        std::this_thread::yield();
    // Clearing the faults lets the held request go with a 503, not with the timestamp it asked
    // for.
    server->clearFaults();
    auto answer = stalled.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
}

TEST(EventServer, StoppingReleasesStalledRequests) {
    auto server = std::make_unique<EventServer>(keyedOptions());
    ASSERT_TRUE(server->start());
    server->addFault({Fault::Kind::Stall, "", 0, "", 0, -1});
    // The port is copied into the thread, so the request does not touch the server object while
    // the test stops it.
    auto stalled = std::async(std::launch::async, [port = server->port()] {
        httplib::Client other("127.0.0.1", port);
        return other.Get("/api/data/timestamp");
    });
    while (server->requests().empty())
        std::this_thread::yield();
    server->stop();
    // Returning at all is the check, as a request still held would block here. Its result is
    // ignored, because the connection may end with or without an answer.
    stalled.get();
    SUCCEED();
}

TEST(EventServer, AdminEndpointRedactsKeysAndTakesFaults) {
    auto options = keyedOptions();
    options.admin = true;
    EventServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    // Sends both a key and an Authorization header so that the listing has something to hide. The
    // path must still be listed, which shows the request was recorded and not left out.
    client.Get("/api/data/timestamp", {{"Api-Key", kKey3}, {"Authorization", "Basic c2VjcmV0"}});
    auto listed = client.Get("/_admin/requests");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->body.find(kKey3), std::string::npos);
    EXPECT_EQ(listed->body.find("c2VjcmV0"), std::string::npos);
    EXPECT_NE(listed->body.find(R"("path":"/api/data/timestamp")"), std::string::npos);

    EXPECT_EQ(
        client.Post("/_admin/faults", "kind=status&status=418&times=1", "application/x-www-form-urlencoded")
            ->status,
        200);
    // With times=1 the fault is used up by the first request, so the same request then gets its
    // normal answer.
    EXPECT_EQ(client.Get("/api/data/timestamp", key(kKey3))->status, 418);
    EXPECT_EQ(client.Get("/api/data/timestamp", key(kKey3))->status, 200);
    // Publishing is limited to folders inside the events folder.
    EXPECT_EQ(
        client.Post("/_admin/publish", "event=1&folder=%2Ftmp", "application/x-www-form-urlencoded")->status,
        400);
}
