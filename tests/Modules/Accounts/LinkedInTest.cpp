#include "Modules/Accounts/HVLinkedInId.h"
#include "tests/Modules/Accounts/SocialNetworkTestSupport.h"

#include <algorithm>
#include <cctype>

namespace {

class LinkedInTest : public SocialNetworkTest {
protected:
    // The ASSERT macros need a function returning void, and a failed one leaves only this helper.
    // The calling test carries on, so a broken log-in is reported here first and then again by the
    // checks after it.
    void logIn(HVLinkedInId& linkedIn) {
        Answer answer;
        linkedIn.loginWithCompletionHandler(answer.handler());
        ASSERT_TRUE(allow());
        ASSERT_TRUE(runUntil([&] { return answer.came(); }));
        ASSERT_TRUE(answer.succeeded()) << (*answer.error)->localizedDescription();
    }
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    static std::string upper(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    }
};

} // namespace

TEST_F(LinkedInTest, TheAnswerIsTakenOnTheWebHostOnlyAndInAnyLetterCase) {
    auto linkedIn = std::make_shared<HVLinkedInId>();
    Answer answer;
    linkedIn->loginWithCompletionHandler(answer.handler());
    auto links = pageLinks();
    ASSERT_EQ(links.size(), 2u);
    auto page = secure->requests("/linkedin-web/uas/oauth/authorize");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(secure->requests("/linkedin/uas/oauth/requestToken").size(), 1u);
    const std::string allowLink = links[0];
    // rfind with position 0 can match only at the start, so this is a prefix test on the whole
    // address, host included.
    ASSERT_EQ(allowLink.rfind(secure->baseURL() + "/linkedin-web/uas/oauth/success?", 0), 0u) << allowLink;

    // The same path on another host is an ordinary page.
    const std::string elsewhere = "https://127.0.0.2:9/uas/oauth/success?oauth_token=x";
    // Neither ends the log-in nor closes the page: the overlay stays up and no completion is told.
    follow(elsewhere);
    EXPECT_TRUE(HVAuthorizationOverlay::current());
    EXPECT_FALSE(answer.came());

    // The web host's answer, with the host and path in capitals.
    const std::size_t query = allowLink.find('?');
    // Only the part before "?" is put in capitals, as the token in the query is case-sensitive:
    // ".../success?oauth_token=x" would become ".../SUCCESS?oauth_token=x".
    ASSERT_TRUE(follow(upper(allowLink.substr(0, query)) + allowLink.substr(query)));
    // The overlay closes as soon as the answer is recognised, before the completion, which
    // runUntil still has to wait for.
    EXPECT_FALSE(HVAuthorizationOverlay::current());
    ASSERT_TRUE(runUntil([&] { return answer.came(); }));
    EXPECT_TRUE(answer.succeeded());
    EXPECT_TRUE(linkedIn->isLogged());
    EXPECT_FALSE(linkedIn->linkedInEngine()->screenName());
    EXPECT_EQ(secure->requests("/linkedin/uas/oauth/accessToken").size(), 1u);
    expectNoRefusal();
}

// The second link on the page is the refusal. It must end as a cancellation and leave the identity
// logged out.
TEST_F(LinkedInTest, ARefusalCancelsSilently) {
    auto linkedIn = std::make_shared<HVLinkedInId>();
    Answer answer;
    linkedIn->loginWithCompletionHandler(answer.handler());
    auto links = pageLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_NE(links[1].find("oauth_problem=user_refused"), std::string::npos);
    ASSERT_TRUE(follow(links[1]));
    ASSERT_TRUE(runUntil([&] { return answer.came(); }));
    EXPECT_TRUE(answer.cancelled());
    EXPECT_FALSE(linkedIn->isLogged());
}

TEST_F(LinkedInTest, AShareIsTheXmlDocumentWithItsCharactersEscaped) {
    auto linkedIn = std::make_shared<HVLinkedInId>();
    logIn(*linkedIn);
    Answer shared;
    // An image is passed too, yet the expected document below carries the text alone.
    linkedIn->sendMessage("Booth <12> & \"more\" \xC3\xA9t\xC3\xA9 100%", ui::imageNamed("close-round"),
                          shared.handler());
    ASSERT_TRUE(runUntil([&] { return shared.came(); }));
    EXPECT_TRUE(shared.succeeded());
    ASSERT_EQ(networks().shares().size(), 1u);
    // The markup characters become entities, "<12> &" turning into "&lt;12&gt; &amp;", while the
    // UTF-8 bytes of the accented letters and the percent sign pass unchanged.
    EXPECT_EQ(
        networks().shares()[0],
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<share><comment>Booth &lt;12&gt; &amp; &quot;more&quot; "
        "\xC3\xA9t\xC3\xA9 100%</comment><visibility><code>connections-only</code></visibility></share>\n");
    auto posted = secure->requests("/linkedin/v1/people/~/shares");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].header("Content-Type"), "text/xml; charset=utf-8");
    expectNoRefusal();

    // Without a token the share is still signed and sent, and the service's refusal comes back.
    Answer out, refused;
    linkedIn->logoutWithCompletionHandler(out.handler());
    linkedIn->sendMessage("again", nullptr, refused.handler());
    ASSERT_TRUE(runUntil([&] { return refused.came(); }));
    // The error is asserted before its code is read, so an unexpected success ends the test
    // instead of dereferencing null.
    ASSERT_TRUE(*refused.error);
    EXPECT_EQ((*refused.error)->code(), 401);
    EXPECT_EQ(networks().shares().size(), 1u);
}

TEST_F(LinkedInTest, TheProfileMapsNamesTheLastPhoneAndTheCurrentPosition) {
    auto linkedIn = std::make_shared<HVLinkedInId>();
    logIn(*linkedIn);
    Answer profile, friends;
    linkedIn->getUserInfoWithCompletionHandler(profile.userInfoHandler());
    ASSERT_TRUE(runUntil([&] { return profile.came(); }));
    // The field list is part of the path itself, so the lookup finds the request only if the
    // fields and their order match exactly.
    auto request = secure->requests("/linkedin/v1/people/~:(first-name,last-name,picture-url,email-address,"
                                    "phone-numbers,main-address,member-url-resources,positions)");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].queryValues()["format"], "json");
    EXPECT_EQ(linkedIn->userName(), "Ada King");
    EXPECT_EQ(linkedIn->standardizedUserInfo().toJSON(),
              fnd::Value::dictionary({{"id", "LI-7"},
                                      {"first_name", "Ada"},
                                      {"last_name", "King"},
                                      {"address", "1 Loop Road, London"},
                                      {"email", "ada@example.org"},
                                      {"picture", "https://pictures.example/ada-li.png"},
                                      {"phone", "+44 20 2222"},
                                      {"position", "Countess"},
                                      {"company", "Engines Ltd"}})
                  .toJSON());
    linkedIn->getFriendsWithCompletionHandler(friends.handler());
    ASSERT_TRUE(runUntil([&] { return friends.came(); }));
    EXPECT_EQ(linkedIn->friendIds(), (std::vector<std::string>{"c-1", "c-2"}));
    EXPECT_EQ(secure->requests("/linkedin/v1/people/~/connections").at(0).queryValues()["format"], "json");
    expectNoRefusal();
}

TEST_F(LinkedInTest, ProfilesWithoutSomeEntries) {
    struct Case {
        const char* profile;
        const char* userName;
        const char* position; // empty: none
    };
    const Case cases[] = {
        // Positions without the mark, or marked not current, give none.
        {R"({"lastName":"King","positions":{"values":[{"title":"A"},{"title":"B","isCurrent":false}]}})",
         "King", ""},
        {R"({"firstName":"Ada","positions":{"values":[{"title":"A","isCurrent":true}]}})", "Ada", "A"},
        {R"({"id":"x"})", "", ""},
    };
    // Each case gets a new identity, so nothing of an earlier profile can show through in a later
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        HVLinkedInId linkedIn;
        linkedIn.setUserInfo(fnd::parseJSON(c.profile));
        EXPECT_EQ(linkedIn.userName(), c.userName);
        const fnd::Value standardized = linkedIn.standardizedUserInfo();
        // A missing position is turned into empty text, which lets the table write "none" as "".
        EXPECT_EQ(standardized["position"].isNull() ? "" : standardized["position"].stringValue(),
                  c.position);
        EXPECT_FALSE(standardized.contains("phone"));
    }
    HVLinkedInId linkedIn;
    // An answer with a total but no list of values leaves the friend ids unset, not set to an
    // empty list.
    linkedIn.setFriends(fnd::parseJSON(R"({"_total":0})"));
    EXPECT_FALSE(linkedIn.friendIds());
}
