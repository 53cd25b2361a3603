/*
 * Runs the Facebook identity against the test server's log-in dialog and graph paths: session,
 * cached token, profile, friends and posts. Calls report to an Answer, and the tests wait for it
 * to come before reading the result, except where the answer is due before the call returns.
 * Separate HVFacebookId objects in a test share the cached token, which is how a new launch is
 * played. The requests the server recorded prove what was sent and also what was not.
 */
#include "Modules/Accounts/HVFacebookId.h"
#include "tests/Modules/Accounts/SocialNetworkTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"

namespace {

class FacebookTest : public SocialNetworkTest {
protected:
    // Gives a test an open session to start from. A failing ASSERT returns from this helper only:
    // the test is marked as failed, but its body runs on.
    void logIn(HVFacebookId& facebook) {
        Answer answer;
        facebook.loginWithCompletionHandler(answer.handler());
        ASSERT_TRUE(allow());
        ASSERT_TRUE(runUntil([&] { return answer.came(); }));
        // The message is built only when the assertion fails, so error is not dereferenced after a
        // success.
        ASSERT_TRUE(answer.succeeded()) << (*answer.error)->localizedDescription();
    }
};

} // namespace

TEST_F(FacebookTest, TheLogInDialogOpensTheSessionAndAnOpenSessionAnswersAtOnce) {
    auto facebook = std::make_shared<HVFacebookId>();
    Answer answer;
    facebook->loginWithCompletionHandler(answer.handler());
    auto links = pageLinks();
    // The first link grants the access: following it below opens the session.
    ASSERT_EQ(links.size(), 2u);
    auto dialog = secure->requests("/facebook-web/dialog/oauth");
    ASSERT_EQ(dialog.size(), 1u);
    auto query = dialog[0].queryValues();
    EXPECT_EQ(query["client_id"], facebookAppId);
    EXPECT_EQ(query["scope"],
              "user_about_me,publish_stream,publish_actions,user_location,user_website,email");
    EXPECT_EQ(query["redirect_uri"], "fbconnect://success");

    // An answer without the dialog's own state is not taken.
    EXPECT_TRUE(follow("fbconnect://success#access_token=forged&state=other"));
    // The dialog is still up after the foreign answer, so the log-in goes on and the real link can
    // be followed.
    EXPECT_TRUE(HVAuthorizationOverlay::current());
    ASSERT_TRUE(follow(links[0]));
    ASSERT_TRUE(runUntil([&] { return answer.came(); }));
    EXPECT_TRUE(answer.succeeded());
    EXPECT_TRUE(facebook->isLogged());
    EXPECT_FALSE(HVAuthorizationOverlay::current());

    // Cleared here so that the check for no requests further down covers both the second log-in
    // and the one from the cache.
    secure->clearRequests();
    Answer again;
    facebook->loginWithCompletionHandler(again.handler());
    // Read without runUntil: with an open session the handler has to run before the call returns.
    EXPECT_TRUE(again.succeeded());
    EXPECT_FALSE(HVAuthorizationOverlay::current());

    // The token is cached: the next launch opens without the dialog.
    auto next = std::make_shared<HVFacebookId>();
    EXPECT_EQ(next->session()->state(), HVFacebookSessionState::CreatedTokenLoaded);
    Answer cached;
    next->loginWithCompletionHandler(cached.handler());
    EXPECT_TRUE(cached.succeeded());
    EXPECT_TRUE(secure->requests().empty());

    // Log-out closes the session and forgets the token; the next log-in makes a new session.
    auto session = next->session();
    // The session taken before the log-out is kept, to read its final state and to compare it with
    // the one the next log-in makes.
    Answer out;
    next->logoutWithCompletionHandler(out.handler());
    EXPECT_TRUE(out.succeeded());
    EXPECT_EQ(session->state(), HVFacebookSessionState::Closed);
    EXPECT_FALSE(next->isLogged());
    Answer afterLogout;
    next->loginWithCompletionHandler(afterLogout.handler());
    // The new session is in place as soon as the log-in has started, before the dialog is
    // answered.
    EXPECT_NE(next->session(), session);
    // There is a page to deny only because the log-out dropped the token; a cached one would have
    // answered at once.
    ASSERT_TRUE(deny());
    ASSERT_TRUE(runUntil([&] { return afterLogout.came(); }));
    EXPECT_TRUE(afterLogout.cancelled());
    expectNoSecretLogged();
}

TEST_F(FacebookTest, ProfileFriendsAndTheirFailures) {
    auto facebook = std::make_shared<HVFacebookId>();
    Answer profile;
    // Not logged in: the profile logs in first.
    facebook->getUserInfoWithCompletionHandler(profile.userInfoHandler());
    ASSERT_TRUE(allow());
    ASSERT_TRUE(runUntil([&] { return profile.came(); }));
    EXPECT_TRUE(profile.succeeded());
    EXPECT_EQ(secure->requests("/graph/me").at(0).queryValues()["fields"],
              "id,first_name,last_name,email,gender,picture");
    EXPECT_EQ(facebook->userName(), "Ada King");
    EXPECT_EQ(facebook->standardizedUserInfo().toJSON(),
              fnd::Value::dictionary({{"id", "100042"},
                                      {"first_name", "Ada"},
                                      {"last_name", "King"},
                                      {"gender", "female"},
                                      {"email", "ada@example.org"},
                                      {"picture", "https://pictures.example/ada-fb.png"}})
                  .toJSON());
    Answer friends;
    facebook->getFriendsWithCompletionHandler(friends.handler());
    ASSERT_TRUE(runUntil([&] { return friends.came(); }));
    EXPECT_EQ(facebook->friendIds(), (std::vector<std::string>{"f-1", "f-2"}));

    // A failed friends request keeps the friends; a failed profile request clears the profile.
    secure->addFault({eventserver::Fault::Kind::Status, "/graph/me", 500, R"({"error":{"message":"Down"}})"});
    // The one fault fails both requests below. Its status becomes the error's code, 500, and the
    // message inside its JSON body becomes the description, "Down".
    Answer failedFriends, failedProfile;
    facebook->getFriendsWithCompletionHandler(failedFriends.handler());
    ASSERT_TRUE(runUntil([&] { return failedFriends.came(); }));
    // Dereferenced once for the answer and once more for the error it carries; a success would
    // leave the inner one empty.
    ASSERT_TRUE(*failedFriends.error);
    EXPECT_EQ((*failedFriends.error)->code(), 500);
    EXPECT_EQ((*failedFriends.error)->localizedDescription(), "Down");
    EXPECT_EQ(facebook->friendIds(), (std::vector<std::string>{"f-1", "f-2"}));
    facebook->getUserInfoWithCompletionHandler(failedProfile.userInfoHandler());
    ASSERT_TRUE(runUntil([&] { return failedProfile.came(); }));
    EXPECT_TRUE(*failedProfile.error);
    EXPECT_TRUE(facebook->userInfo().isNull());
    // A new identity has no name either, so the failed request left no profile behind for it to
    // find.
    EXPECT_FALSE(HVFacebookId().userName());
}

TEST_F(FacebookTest, ASecondProfileRequestCancelsTheFirst) {
    auto facebook = std::make_shared<HVFacebookId>();
    logIn(*facebook);
    Answer first, second;
    facebook->getUserInfoWithCompletionHandler(first.userInfoHandler());
    facebook->getUserInfoWithCompletionHandler(second.userInfoHandler());
    ASSERT_TRUE(runUntil([&] { return second.came(); }));
    // Time for a late answer to the first request to arrive; without it the check that none came
    // would prove little.
    driver.wait(1);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(second.succeeded());
    EXPECT_FALSE(first.came());
    // The first request was cancelled before it reached the server, so only the second is
    // recorded.
    EXPECT_EQ(secure->requests("/graph/me").size(), 1u);
}

TEST_F(FacebookTest, PostsGoToTheFeedOrWithAPictureToThePhotos) {
    auto facebook = std::make_shared<HVFacebookId>();
    logIn(*facebook);
    struct Case {
        // No text and an empty text differ: nullopt sends no message field, while "" sends the
        // field with an empty value.
        std::optional<std::string> text;
        bool picture;
        const char* path;
        std::map<std::string, std::string> fields;
    };
    // The first text holds &, = and %, which would split or garble a form body if sent unescaped,
    // and an é as its two UTF-8 bytes.
    const Case cases[] = {
        {"Hello & bye = 100% caf\xC3\xA9", false, "me/feed", {{"message", "Hello & bye = 100% caf\xC3\xA9"}}},
        {"", false, "me/feed", {{"message", ""}}},
        {std::nullopt, false, "me/feed", {}},
        {"Look", true, "me/photos", {{"message", "Look"}, {"picture", "image/png"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Answer posted;
        facebook->sendMessage(c.text, c.picture ? ui::imageNamed("close-round") : nullptr, posted.handler());
        ASSERT_TRUE(runUntil([&] { return posted.came(); }));
        EXPECT_TRUE(posted.succeeded());
        // Each answer is awaited before the next post starts, so the last recorded post belongs to
        // this case.
        auto post = networks().graphPosts().back();
        EXPECT_EQ(post.path, c.path);
        auto fields = post.fields;
        // Only the part before the first space, the image type, is compared. The count check
        // matters: reading a missing key with [] would insert an empty "picture" and break the
        // comparison for posts without one.
        if (fields.count("picture"))
            fields["picture"] = fields["picture"].substr(0, fields["picture"].find(' '));
        EXPECT_EQ(fields, c.fields);
    }
    // One post for each of the four cases, so none was sent twice.
    EXPECT_EQ(networks().graphPosts().size(), 4u);
    expectNoRefusal();
}
