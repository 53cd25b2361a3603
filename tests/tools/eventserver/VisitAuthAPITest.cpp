// The stand-in's "auth/login": what each form sent gets back, and accounts files it refuses.
#include "tools/eventserver/EventServer.h"
#include "tools/eventserver/VisitAuthAPI.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a request in memory and hands it straight to handle, so no socket or running server is
// involved. The body is the raw form text, still percent-encoded, and the method is a parameter so
// that one case can send a GET.
eventserver::RecordedRequest post(std::string body, std::string method = "POST") {
    eventserver::RecordedRequest request;
    request.method = std::move(method);
    request.path = "/api/auth/login";
    request.body = std::move(body);
    return request;
}

// The first badge's answer is a JSON object and the second's is a string holding JSON text, yet
// both must come back as a plain object body. The password holds a space so that the cases can
// send it as %20 and as +.
const char* kAccounts = R"({"badges":[{"driver":"xing","badge":"77","answer":{"name":"Ada"}},
                                      {"driver":"badgev","badge":"1042","answer":"{\"tsu_firstname\":\"Ada\"}"}],
                            "logins":[{"driver":"bookmark_tarn","login":"visitor","password":"p w","user":{"id":1}}]})";

} // namespace

TEST(VisitAuthAPITest, EachFormGetsTheAnswerOfItsAccount) {
    eventserver::VisitAuthAPI api;
    ASSERT_TRUE(api.seed(kAccounts));
    const std::string wrong = std::string(R"({"error":")") + eventserver::VisitAuthAPI::wrongLoginMessage + "\"}";
    struct Case {
        const char* name;
        eventserver::RecordedRequest request;
        int status;
        std::string body;
    };
    // A refused badge or login still answers 200, so only the body tells success from failure; 400
    // and 405 are kept for malformed requests. Accounts match on driver and number together: badge
    // 77 under the second driver gets "ko". In the case with both, badge 1 is unknown, so getting
    // the user back shows that the login is looked at first.
    const Case cases[] = {
        {"a known badge", post("driver=xing&badge=77"), 200, R"({"name":"Ada"})"},
        {"a badge answered as published", post("driver=badgev&badge=1042"), 200, R"({"tsu_firstname":"Ada"})"},
        {"a badge of another driver", post("driver=badgev&badge=77"), 200, "ko"},
        {"an unknown badge", post("driver=xing&badge=1"), 200, "ko"},
        {"a login", post("driver=bookmark_tarn&login=visitor&password=p%20w"), 200, R"({"user":{"id":1}})"},
        {"a login with a badge beside it", post("driver=bookmark_tarn&login=visitor&password=p+w&badge=1"), 200,
         R"({"user":{"id":1}})"},
        {"a wrong password", post("driver=bookmark_tarn&login=visitor&password=pw"), 200, wrong},
        {"a login of another driver", post("driver=badgev&login=visitor&password=p%20w"), 200, wrong},
        {"neither", post("driver=xing"), 400, R"({"error":"Missing badge or login"})"},
        {"not a POST", post("", "GET"), 405, R"({"error":"POST only"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = api.handle(c.request);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST(VisitAuthAPITest, AnAccountsFileItCannotReadChangesNothing) {
    eventserver::VisitAuthAPI api;
    ASSERT_TRUE(api.seed(kAccounts));
    // The third text opens with a valid entry that would turn badge 77's answer into "ko", then
    // breaks on an entry without a driver. A seed that stored entries while reading them would
    // pass the loop and fail the checks after it.
    for (const char* text : {
             "not json",
             "[]",
             R"({"badges":[{"driver":"xing","badge":"77","answer":"ko"},{"badge":"5"}]})",
             R"({"logins":[{"driver":"bookmark_tarn","login":"visitor","password":"x"}]})",
         }) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(api.seed(text, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(api.handle(post("driver=xing&badge=77")).body, R"({"name":"Ada"})");
    EXPECT_EQ(api.handle(post("driver=bookmark_tarn&login=visitor&password=p%20w")).body, R"({"user":{"id":1}})");
}
