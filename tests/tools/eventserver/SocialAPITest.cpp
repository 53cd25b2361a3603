// The stand-in's social routes: token checks, the seeded comments and what each action does to them.
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* kSocialKey = "test-key-4";
// One entity with 3 likes and two comments, the first published and the second waiting. The tests
// count up from these numbers and reach comments by position, so their order matters.
const char* kSeed = R"({"n1":{"module":"news","like":3,"comments":[
    {"_id":"k1","author":"Ada","text":"First","date":1000,"like":1,"status":"published"},
    {"_id":"k2","author":"Bob","text":"Held","date":2000,"like":0,"status":"waiting"}]}})";

// Gives each test a server seeded with the comments above and two signed-in attendees. Accounts
// are added before tokens are issued for them, since the result is dereferenced unchecked. The
// clock is set to 5000 so that a new comment's date can be compared exactly.
class SocialAPITest : public ::testing::Test {
protected:
    void SetUp() override {
        eventserver::Options options;
        options.apiKey4 = kSocialKey;
        options.attendeeAuthorization = "Y2xpZW50OnNlY3JldA==";
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        ASSERT_TRUE(server->social().seed(kSeed));
        server->social().setNow(5000);
        server->attendees().addAccount("ada@example.org", "abc");
        server->attendees().addAccount("bob@example.org", "abc");
        ada = server->attendees().issueTokens("ada@example.org")->accessToken;
        bob = server->attendees().issueTokens("bob@example.org")->accessToken;
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }

    // A token may hold characters that mean something else in a query: a bare "+" would be read as
    // a space, so "at+unknown" is sent as "at%2Bunknown".
    static std::string escaped(const std::string& token) {
        return httplib::detail::encode_query_param(token);
    }
    // The key goes in a header and the token in the query, also for a POST, whose form carries
    // only the action's own fields. An empty token still sends "access_token=", which the server
    // counts as missing.
    httplib::Result post(const std::string& route, const std::string& token, const std::string& form) {
        return client->Post("/v1.1/social/" + route + "?access_token=" + escaped(token), {{"Api-Key", kSocialKey}},
                            form, "application/x-www-form-urlencoded");
    }
    httplib::Result get(const std::string& route, const std::string& token) {
        return client->Get("/v1.1/social/" + route + "?access_token=" + escaped(token), {{"Api-Key", kSocialKey}});
    }

    std::unique_ptr<eventserver::EventServer> server;
    std::unique_ptr<httplib::Client> client;
    std::string ada, bob;
};

} // namespace

TEST_F(SocialAPITest, EveryRouteWantsALiveTokenAndReadsTheSeededComments) {
    for (const auto& [route, token, status, error] :
         std::vector<std::tuple<std::string, std::string, int, std::string>>{
             {"news/n1", "", 401, "missing_token"},
             {"news/n1", "at+unknown", 401, "invalid_token"},
             {"like", "", 401, "missing_token"}}) {
        // The like route takes only POST, so the request has to follow the route for the token
        // check to be what answers.
        auto answer = route == "like" ? post(route, token, "entityId=n1") : get(route, token);
        ASSERT_TRUE(answer) << route;
        EXPECT_EQ(answer->status, status) << route;
        EXPECT_NE(answer->body.find(error), std::string::npos) << answer->body;
    }
    auto read = get("news/n1", ada);
    ASSERT_TRUE(read);
    // Waiting comments are part of the answer, with their status, and not filtered out by the
    // server.
    EXPECT_EQ(read->body, eventserver::SocialAPI::commentsJSON(server->social().entity("n1")));
    EXPECT_NE(read->body.find(R"("like":3)"), std::string::npos);
    EXPECT_NE(read->body.find(R"("status":"waiting")"), std::string::npos);
    // An entity of another module, or unknown, has nothing yet.
    EXPECT_EQ(get("other/n1", ada)->body, R"({"like":0,"comments":[]})");
    EXPECT_EQ(get("news/n9", ada)->body, R"({"like":0,"comments":[]})");
}

TEST_F(SocialAPITest, LikesCountOncePerAttendeeCommentsWaitAndReportsHideThem) {
    EXPECT_EQ(post("like", ada, "entityId=n1")->status, 200);
    post("like", ada, "entityId=n1");
    post("like", bob, "entityId=n1");
    post("like", bob, "commentId=k1");
    auto entity = server->social().entity("n1");
    // 3 seeded likes plus one each from Ada and Bob make 5, as Ada's second like adds nothing. The
    // comment's likes are counted apart from the entity's: 1 seeded plus Bob's makes 2.
    EXPECT_EQ(entity.likes, 5);
    EXPECT_EQ(entity.comments[0].likes, 2);

    auto written = post("comment", ada, "moduleId=news&entityId=n1&txt=Hello%20there");
    ASSERT_EQ(written->status, 200);
    // The entity is a copy, so it has to be read again to see the new comment, which is added at
    // the end.
    entity = server->social().entity("n1");
    ASSERT_EQ(entity.comments.size(), 3u);
    EXPECT_EQ(entity.comments[2].text, "Hello there");
    EXPECT_EQ(entity.comments[2].author, "ada@example.org");
    EXPECT_EQ(entity.comments[2].status, "waiting");
    EXPECT_EQ(entity.comments[2].dateMilliseconds, 5000);
    EXPECT_EQ(written->body, eventserver::SocialAPI::commentsJSON(entity));

    // A report changes the status of a comment that was published and leaves it in the list, at
    // the same position.
    EXPECT_EQ(post("report", bob, "commentId=k1")->status, 200);
    EXPECT_EQ(server->social().entity("n1").comments[0].status, "self_reported");

    // An action that lacks a field it needs gets 400, while one that names an unknown comment gets
    // 404.
    for (const auto& [route, form, status] :
         std::vector<std::tuple<const char*, const char*, int>>{{"like", "", 400},
                                                                {"like", "commentId=nope", 404},
                                                                {"comment", "entityId=n1&txt=x", 400},
                                                                {"comment", "moduleId=news&entityId=n1", 400},
                                                                {"report", "commentId=nope", 404},
                                                                {"report", "", 400}})
        EXPECT_EQ(post(route, ada, form)->status, status) << route << " " << form;
    EXPECT_EQ(client->Get("/v1.1/social/like?access_token=" + escaped(ada), {{"Api-Key", kSocialKey}})->status,
              405);
}

TEST(SocialAPI, SeedsFromTheEventFoldersSocialFileAndRefusesAnythingElse) {
    auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "eventserver-social" / "Event42";
    std::filesystem::remove_all(folder.parent_path());
    std::filesystem::create_directories(folder);
    // Each temporary stream closes at the end of its statement, so both files are fully written
    // before the server reads the folder.
    std::ofstream(folder / "Modules.json") << R"({"version":1})";
    std::ofstream(folder / "Social.json") << kSeed;
    eventserver::Options options;
    options.eventsFolder = folder.parent_path();
    eventserver::EventServer server(options);
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.social().entity("n1").comments.size(), 2u);

    // A list instead of an object, an entity that is not an object, and text that is not JSON at
    // all.
    for (const char* bad : {"[]", "{\"n1\": 3}", "not json"}) {
        std::string error;
        EXPECT_FALSE(server.social().seed(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // A refused seed leaves the earlier one in place, so n1 still has its 3 likes.
    EXPECT_EQ(server.social().entity("n1").likes, 3);
}
