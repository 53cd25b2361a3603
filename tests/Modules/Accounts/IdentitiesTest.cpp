/*
 * Covers the identities behind the account types: creation by type, profiles and friends kept in
 * the user defaults, the cancelled error, and log-in through the badge form. Objects of one kind
 * meet only through their defaults key, so many checks write with one object and read with
 * another. A call that needs a profile opens the form; the submitted badge goes to the server, the
 * returned profile is stored, and then the waiting handler is answered. Once a profile exists, the
 * same calls answer without form or request.
 */
#include "Base/Model/HVAccount.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Modules/Accounts/HVSocialNetworkIds.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"

namespace {

class IdentitiesTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        // The null under "x" is there to show that a profile received by log-in loses its nulls
        // too.
        server->visitAuth().addBadge("xing", "77", R"({"tsu_firstname":"Ada","tsu_lastname":"King","x":null})");
    }
    // What the defaults hold under the key, read back as a property list.
    static fnd::Value stored(const std::string& key) {
        // Reads the defaults directly, so a value an identity merely holds in memory cannot pass
        // for a stored one. A missing key gives empty data and therefore a null value.
        auto data = fnd::UserDefaults::standard().dataForKey(key);
        return data.empty() ? fnd::Value() : fnd::readPropertyList(data);
    }
    // Waits for the form to go away by itself, which it does after an accepted badge.
    void submitBadge(const std::string& badge) {
        fill("Badge", badge);
        ASSERT_TRUE(driver.tap("Submit"));
        EXPECT_TRUE(runUntil([&] { return !nav->presentedViewController(); }));
        driver.wait(1);
    }
};

} // namespace

TEST_F(IdentitiesTest, EachKindHasItsIdentityAndItsNamesAndTheBadgeKindsShareOneKey) {
    struct Case {
        // nullopt plays an item without a type, which must give no identity instead of failing.
        std::optional<std::string> type;
        const char* name; // empty: no identity
        const char* key;
        // Left at 0 in the rows of the badge and Xing identities, which report no message length.
        std::size_t limit = 0;
    };
    // The badge's name is localized, so the table holds the marker "badge" and the comparison
    // below swaps in this text.
    const std::string badge = fnd::localizedString("global_badge");
    const Case cases[] = {
        {"fb", "Facebook", "FacebookId", 1000}, {"tw", "Twitter", "TwitterId", 140},
        {"ln", "LinkedIn", "LinkedInId", 700},  {"badgev", "badge", "BadgeId"},
        {"xing", "Xing", "XingId"},             {"badge", "", ""},
        {"card", "", ""},                       {"guest", "", ""},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("nil"));
        auto identity = socialNetworkIdForType(c.type);
        // An empty name starts with the terminating zero, so this picks the rows that expect no
        // identity. "badge" is one of them, although HVBadgeId reports that very type.
        if (!*c.name) {
            EXPECT_FALSE(identity);
            continue;
        }
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->type(), *c.type);
        EXPECT_EQ(identity->name(), std::string(c.name) == "badge" ? badge : c.name);
        EXPECT_EQ(identity->userInfoKey(), c.key);
        // Friends lie beside the profile under their own key, for example "XingId_friends" next to
        // "XingId".
        EXPECT_EQ(identity->friendsKey(), std::string(c.key) + "_friends");
        EXPECT_EQ(identity->maxMessageCharCount(), c.limit);
        EXPECT_FALSE(identity->isLogged());
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<HVVisitId>(socialNetworkIdForType(std::string("badgev"))));
    // The visit badge and the badge read and write one record.
    HVVisitId visit;
    visit.setUserInfo(fnd::Value::dictionary({{"tsu_firstname", "Ada"}}));
    HVBadgeId other;
    EXPECT_EQ(other.type(), "badge");
    EXPECT_EQ(other.userInfo()["tsu_firstname"].asText(), "Ada");
}

TEST_F(IdentitiesTest, ProfilesAreKeptWithoutNullsAndNilRemovesThem) {
    HVXingId xing;
    // Nulls sit at three depths: in the dictionary, in a list, and in a dictionary inside that
    // list. A property list has no null, so all must go: the list shrinks from three elements to
    // two, and its inner dictionary keeps only k.
    auto profile = fnd::Value::dictionary(
        {{"tsu_firstname", "Ada"},
         {"gone", fnd::Value()},
         {"list", fnd::Value::array({"a", fnd::Value(), fnd::Value::dictionary({{"n", fnd::Value()}, {"k", 1}})})}});
    xing.setUserInfo(profile);
    auto expected = fnd::Value::dictionary(
        {{"tsu_firstname", "Ada"}, {"list", fnd::Value::array({"a", fnd::Value::dictionary({{"k", 1}})})}});
    EXPECT_EQ(xing.userInfo(), expected);
    EXPECT_EQ(stored("XingId"), expected); // as XML property-list data
    // stored() returns the decoded value, so the XML form has to be checked on the raw bytes.
    auto data = fnd::UserDefaults::standard().dataForKey("XingId");
    EXPECT_NE(std::string(data.begin(), data.end()).find("<plist"), std::string::npos);
    // A new object of the kind sees it: the identity stays connected across launches.
    EXPECT_EQ(HVXingId().userInfo(), expected);

    // The friends are kept as received.
    xing.setFriends(fnd::Value::dictionary({{"ids", fnd::Value::array({"1", "2"})}}));
    EXPECT_EQ(HVXingId().friends()["ids"].asArray().size(), 2u);

    xing.setUserInfo({});
    // The key itself is gone; an empty dictionary left in its place would not read as null.
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("XingId").isNull());
    EXPECT_TRUE(HVXingId().userInfo().isNull());
    // Data that is not a property list reads as no profile.
    fnd::UserDefaults::standard().setData(fnd::Bytes{'n', 'o', 'p', 'e'}, "XingId");
    // Read through a new object, so the answer comes from the damaged data and not from anything
    // xing still holds.
    EXPECT_TRUE(HVXingId().userInfo().isNull());
}

TEST_F(IdentitiesTest, AnIdentityThatReadNothingSeesAProfileStoredLaterThroughAnotherObject) {
    // Profile and friends follow the same rule under separate keys, so one body checks both.
    for (const char* kind : {"profile", "friends"}) {
        SCOPED_TRACE(kind);
        bool profile = std::string(kind) == "profile";
        auto read = [&](const HVSocialNetworkId& identity) -> const fnd::Value& {
            return profile ? identity.userInfo() : identity.friends();
        };
        // early and late both read before anything is stored, gate does the storing. early then
        // shows that an empty read is not remembered, and late that clearing works without ever
        // having seen the value.
        HVXingId early, late, gate;
        ASSERT_TRUE(read(early).isNull());
        ASSERT_TRUE(read(late).isNull());
        auto value = fnd::Value::dictionary({{"tsu_firstname", "Ada"}});
        profile ? gate.setUserInfo(value) : gate.setFriends(value);
        EXPECT_EQ(read(early), value);
        // Holding nothing, a log-out still clears what the other object stored.
        profile ? late.setUserInfo({}) : late.setFriends({});
        // A fresh object looks at the defaults, where the clearing through late must have arrived.
        HVXingId next;
        EXPECT_TRUE(read(next).isNull());
    }
}

TEST_F(IdentitiesTest, TheCancelledErrorIsRecognisedByItsDescription) {
    auto error = HVSocialNetworkId::cancelledError();
    EXPECT_EQ(error.domain(), "com.HVSocialNetworkId.ErrorDomain");
    EXPECT_EQ(error.code(), 401);
    EXPECT_EQ(error.localizedDescription(), "HVSocialNetworkIdAuthenticationCancelled");
    EXPECT_TRUE(HVSocialNetworkId::isCancelledError(error));
    // An error with another description is not a cancellation, and neither is a missing error,
    // which stands for success.
    EXPECT_FALSE(HVSocialNetworkId::isCancelledError(HVError::errorWithCode(110, std::string("x"))));
    EXPECT_FALSE(HVSocialNetworkId::isCancelledError(std::nullopt));
}

TEST_F(IdentitiesTest, AnAccountIdentityLogsInThroughTheBadgeFormAndAnswersFromItsProfileAfterwards) {
    // The visit account is not the one logging in: its state stays.
    visitModule->setName(fnd::Value("visit-gone"));
    auto xing = std::make_shared<HVXingId>();
    // Both lists grow in the same handler, so equal indexes belong to one answer, and their size
    // tells how often the handler ran.
    std::vector<std::optional<HVError>> answers;
    std::vector<fnd::Value> profiles;
    xing->getUserInfoWithCompletionHandler([&](const fnd::Value& profile, std::optional<HVError> error) {
        profiles.push_back(profile);
        answers.push_back(error);
    });
    driver.wait(1);
    auto form = presented<HVAuthenticationViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->accountId(), xing);
    // Set while the form is open and cleared once the log-in is answered, as checked again below.
    EXPECT_TRUE(xing->isWaitingForForm());
    submitBadge("77");
    auto fields = server->requests("/api/auth/login").back().formValues();
    EXPECT_EQ(fields["driver"], "xing");
    EXPECT_EQ(fields["badge"], "77");
    // Exactly one answer, and an empty optional in it means success.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(profiles[0]["tsu_firstname"].asText(), "Ada");
    EXPECT_FALSE(profiles[0].contains("x"));
    EXPECT_FALSE(xing->isWaitingForForm());

    // The standard user information, through the visit account's renaming.
    EXPECT_EQ(xing->standardizedUserInfo(),
              fnd::Value::dictionary({{HVUserKey::FirstName, "Ada"}, {HVUserKey::LastName, "King"}}));
    EXPECT_EQ(xing->userName(), "Ada King");
    // The name joins what is there: "Ada King" from both parts, "King" without a stray space from
    // the last name alone, and "" when the profile has neither. Only a missing profile gives
    // nullopt, as seen after the log-out.
    xing->setUserInfo(fnd::Value::dictionary({{"tsu_lastname", "King"}}));
    EXPECT_EQ(xing->userName(), "King");
    xing->setUserInfo(fnd::Value::dictionary({{"other", "x"}}));
    EXPECT_EQ(xing->userName(), "");
    EXPECT_EQ(xing->friendIds(), std::nullopt);

    // With a profile: profile and friends answer at once, without a form or a request.
    server->clearRequests();
    // Counts the answers of the next three calls. It is read without waiting, so each handler must
    // have run before its call returned.
    int calls = 0;
    xing->getUserInfoWithCompletionHandler([&](const fnd::Value& profile, std::optional<HVError> error) {
        ++calls;
        EXPECT_EQ(profile["other"].asText(), "x");
        EXPECT_FALSE(error);
    });
    xing->getFriendsWithCompletionHandler([&](std::optional<HVError> error) {
        ++calls;
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(server->requests().empty());
    // Success here does not mean that friends were fetched: this kind answers without storing any.
    EXPECT_TRUE(xing->friends().isNull());

    // Log-out forgets the profile and answers at once.
    xing->logoutWithCompletionHandler([&](std::optional<HVError> error) {
        ++calls;
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(xing->userInfo().isNull());
    EXPECT_TRUE(xing->standardizedUserInfo().isNull());
    EXPECT_EQ(xing->userName(), std::nullopt);
    // The log-out is local: it clears the stored profile and sends the server nothing.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(IdentitiesTest, ClosingTheBadgeFormAnswersTheLastLogInWithTheCancelledError) {
    auto xing = std::make_shared<HVXingId>();
    std::vector<std::string> heard;
    // Without a profile, asking for friends starts a log-in and opens the form.
    xing->getFriendsWithCompletionHandler([&](std::optional<HVError>) { heard.push_back("first"); });
    driver.wait(1);
    // A second log-in while the form is open replaces the first's handler.
    nav->dismissViewController(false);
    driver.settle();
    // Dismissing from code does not answer the first handler, which is still waiting when the
    // second log-in takes its place.
    std::optional<HVError> answer;
    xing->loginWithCompletionHandler([&](std::optional<HVError> error) {
        heard.push_back("second");
        answer = error;
    });
    driver.wait(1);
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    // One entry in all: the first handler was called neither at the dismissal nor together with
    // the second.
    EXPECT_EQ(heard, std::vector<std::string>{"second"});
    EXPECT_TRUE(HVSocialNetworkId::isCancelledError(answer));
    // A cancelled log-in stores nothing, so the identity stays as it was before.
    EXPECT_TRUE(xing->userInfo().isNull());
}
