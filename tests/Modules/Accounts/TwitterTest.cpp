#include "Modules/Accounts/HVTwitterId.h"
#include "tests/Modules/Accounts/SocialNetworkTestSupport.h"

namespace {

// Adds a ready log-in for tests that begin after it. A failed assertion inside logIn leaves that
// helper alone, not the calling test, so a caller goes on with an identity that is not logged in.
class TwitterTest : public SocialNetworkTest {
protected:
    // Logs the identity in through the page's "Allow" link.
    void logIn(HVTwitterId& twitter) {
        Answer answer;
        twitter.loginWithCompletionHandler(answer.handler());
        ASSERT_TRUE(allow());
        ASSERT_TRUE(runUntil([&] { return answer.came(); }));
        ASSERT_TRUE(answer.succeeded()) << (*answer.error)->localizedDescription();
    }
};

} // namespace

TEST_F(TwitterTest, TheThreeLeggedLogInKeepsTheTokenForTheNextLaunch) {
    auto twitter = std::make_shared<HVTwitterId>();
    std::vector<std::string> progress;
    // Collects the status texts in order; the list is captured by reference and so has to stay
    // alive while the log-in runs.
    twitter->engine()->setStatusHandler([&](const std::string& text) { progress.push_back(text); });
    Answer answer;
    twitter->loginWithCompletionHandler(answer.handler());

    auto links = pageLinks();
    ASSERT_EQ(links.size(), 2u);
    // The request token holds "+" and "=": the page found it, so the address carried it encoded.
    EXPECT_NE(HVAuthorizationOverlay::current()->webView()->text().find("Allow"), std::string::npos);
    // Another token at the callback is not taken, and the page stays.
    EXPECT_TRUE(follow("qotwitterengine://auth_token?oauth_token=forged&oauth_verifier=x"));
    // Gives the forged callback time to have an effect, so that the two checks below mean more
    // than that nothing happened yet.
    driver.wait(1);
    EXPECT_TRUE(HVAuthorizationOverlay::current());
    EXPECT_FALSE(answer.came());

    ASSERT_TRUE(follow(links[0]));
    // The page goes as soon as the right callback arrives, while the answer still has to be waited
    // for.
    EXPECT_FALSE(HVAuthorizationOverlay::current());
    ASSERT_TRUE(runUntil([&] { return answer.came(); }));
    EXPECT_TRUE(answer.succeeded());
    EXPECT_EQ(progress, (std::vector<std::string>{"Requesting Tokens...", "Waiting for user authorization...",
                                                  "Authenticating..."}));
    EXPECT_TRUE(twitter->isLogged());
    EXPECT_EQ(twitter->twitterEngine()->screenName(), "ada_k");
    // Two signed requests make up the log-in: one for the request token and one that trades it for
    // the access token.
    EXPECT_EQ(networks().acceptedSignatures(), 2);
    expectNoRefusal();
    // The access token lives in the credential store under the consumer key, not in the defaults.
    auto stored = device::Keychain::shared()->password(twitterKey, twitterKey);
    ASSERT_TRUE(stored);
    // Searches inside the stored text, because the entry may hold more than the bare token.
    EXPECT_NE(stored->find(networks().accessTokens().front()), std::string::npos);

    // A callback that comes after the log-in is ignored.
    EXPECT_FALSE(follow(links[0]));

    // The next launch is logged in from the start, with no request.
    secure->clearRequests();
    // A second object stands for the next launch: it shares nothing with the first but what was
    // stored.
    auto next = std::make_shared<HVTwitterId>();
    EXPECT_TRUE(next->isLogged());
    Answer again;
    next->loginWithCompletionHandler(again.handler());
    // Checked without polling: for a stored token the handler has run by the time the call
    // returns.
    EXPECT_TRUE(again.succeeded());
    EXPECT_TRUE(secure->requests().empty());
    expectNoSecretLogged();
}

TEST_F(TwitterTest, DenyingOrClosingThePageCancelsSilently) {
    auto twitter = std::make_shared<HVTwitterId>();
    Answer denied;
    twitter->loginWithCompletionHandler(denied.handler());
    ASSERT_TRUE(deny());
    ASSERT_TRUE(runUntil([&] { return denied.came(); }));
    // A cancellation is an error of its own kind, not a success, which lets a caller stay silent
    // about it.
    EXPECT_TRUE(denied.cancelled());
    EXPECT_FALSE(HVAuthorizationOverlay::current());

    Answer closed;
    twitter->loginWithCompletionHandler(closed.handler());
    // Waits for the overlay alone, not for its links, so the page may still be loading when it is
    // closed.
    ASSERT_TRUE(runUntil([] { return HVAuthorizationOverlay::current() != nullptr; }));
    ASSERT_TRUE(closeOverlay());
    // Closing needs no server, so the answer is there once closeOverlay has settled the driver.
    EXPECT_TRUE(closed.cancelled());
    EXPECT_FALSE(HVAuthorizationOverlay::current());
    EXPECT_FALSE(twitter->isLogged());
    expectNoRefusal();
}

TEST_F(TwitterTest, PostingLogsInFirstAndSendsTheTextAlone) {
    auto twitter = std::make_shared<HVTwitterId>();
    Answer posted;
    // Holds characters with a meaning of their own in a form body, such as +, &, = and %. Encoded
    // once too often or too seldom, the text would come back changed.
    const std::string text = "Caf\xC3\xA9 + tea & cakes = 100% \"fun\"";
    twitter->sendMessage(text, ui::imageNamed("close-round"), posted.handler());
    ASSERT_TRUE(allow());
    ASSERT_TRUE(runUntil([&] { return posted.came(); }));
    EXPECT_TRUE(posted.succeeded());
    EXPECT_EQ(networks().tweets(), std::vector<std::string>{text});
    auto update = secure->requests("/1.1/statuses/update.json");
    ASSERT_EQ(update.size(), 1u);
    // Compares the whole set of fields, so any trace of the image passed above would fail here.
    EXPECT_EQ(update[0].formValues(), (std::map<std::string, std::string>{{"status", text}}));
    expectNoRefusal();
}

TEST_F(TwitterTest, ProfileFriendsAndAnswersThatAreNotJSON) {
    auto twitter = std::make_shared<HVTwitterId>();
    logIn(*twitter);
    Answer profile;
    twitter->getUserInfoWithCompletionHandler(profile.userInfoHandler());
    ASSERT_TRUE(runUntil([&] { return profile.came(); }));
    EXPECT_TRUE(profile.succeeded());
    EXPECT_EQ(twitter->userName(), "Ada King");
    // The screen name learnt at log-in is what the profile request asks for.
    EXPECT_EQ(secure->requests("/1.1/users/show.json").at(0).queryValues()["screen_name"], "ada_k");
    // The full name goes undivided into first_name, and no last name is expected.
    EXPECT_EQ(twitter->standardizedUserInfo().toJSON(),
              fnd::Value::dictionary({{"id", "4242"},
                                      {"first_name", "Ada King"},
                                      {"website", "https://ada.example"},
                                      {"address", "London"},
                                      {"picture", "https://pictures.example/ada.png"}})
                  .toJSON());
    Answer friends;
    twitter->getFriendsWithCompletionHandler(friends.handler());
    ASSERT_TRUE(runUntil([&] { return friends.came(); }));
    EXPECT_EQ(twitter->friendIds(), (std::vector<std::string>{"111", "222", "333"}));

    // One answer is no JSON at all; the other is valid JSON but a list where a dictionary is
    // expected.
    networks().twitterProfile = "<html>busy</html>";
    networks().twitterFriends = "[1, 2]";
    Answer notJSON, notADictionary;
    twitter->getUserInfoWithCompletionHandler(notJSON.userInfoHandler());
    twitter->getFriendsWithCompletionHandler(notADictionary.handler());
    ASSERT_TRUE(runUntil([&] { return notJSON.came() && notADictionary.came(); }));
    // An unreadable profile counts as a success with a null value, and the name and friends read
    // earlier stay as they were.
    EXPECT_TRUE(notJSON.succeeded());
    EXPECT_TRUE(notJSON.value.isNull());
    EXPECT_EQ(twitter->userName(), "Ada King");
    EXPECT_EQ(twitter->friendIds(), (std::vector<std::string>{"111", "222", "333"}));

    // Log-out forgets the token and the profile, and keeps the friends.
    Answer out;
    twitter->logoutWithCompletionHandler(out.handler());
    EXPECT_TRUE(out.succeeded());
    EXPECT_FALSE(twitter->isLogged());
    EXPECT_FALSE(twitter->userName());
    EXPECT_TRUE(twitter->standardizedUserInfo().isNull());
    // Asked of a new object, so the friends must come from storage and not from the identity that
    // logged out.
    EXPECT_EQ(HVTwitterId().friendIds(), (std::vector<std::string>{"111", "222", "333"}));
    EXPECT_FALSE(device::Keychain::shared()->password(twitterKey, twitterKey));
    expectNoRefusal();
    expectNoSecretLogged();
}

TEST_F(TwitterTest, AFailedTokenRequestShowsNoPage) {
    // Changes the secret on the server's side alone, so the signature the identity makes no longer
    // matches and the token request is refused.
    networks().addConsumer(twitterKey, "another secret");
    auto twitter = std::make_shared<HVTwitterId>();
    Answer answer;
    twitter->loginWithCompletionHandler(answer.handler());
    ASSERT_TRUE(runUntil([&] { return answer.came(); }));
    // The outer optional says that an answer came, which the line above waited for; the inner one
    // holds the error.
    ASSERT_TRUE(*answer.error);
    EXPECT_EQ((*answer.error)->code(), 401);
    EXPECT_FALSE(HVAuthorizationOverlay::current());
    // A single refusal also shows that the failed request was not repeated.
    EXPECT_EQ(networks().refusals().size(), 1u);
}
