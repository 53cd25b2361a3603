#include "AttendeeTestSupport.h"
#include "Base/Model/HVAccount.h"
#include "Base/Network/HVAttendeeError.h"
#include "Platform/Foundation/JSON.h"
#include "tests/Platform/Foundation/Settled.h"

#include <algorithm>

namespace {

using eventserver::Fault;

// The presenter is set through a static call but captures this, so SetUp installs one for the
// current fixture before the test body runs.
class HVAttendeeRequestTest : public AttendeeTest {
protected:
    void SetUp() override {
        AttendeeTest::SetUp();
        // Stands in for the sign-in screen: keeps the blocks for the test to answer.
        HVAttendeeRequest::setSignInPresenter(
            [this](HVAttendeeRequest::SuccessBlock success, HVAttendeeRequest::ErrorBlock error) {
                // Nothing is answered here, so a run that reaches the sign-in stays open until the
                // test calls one of the two stored blocks.
                ++signIns;
                signInSuccess = std::move(success);
                signInError = std::move(error);
            });
    }

    // Starts a runner on the request and drops it, as callers may.
    void start(HVRequest request) {
        // This local is the one reference the test holds and it ends with the function, so the
        // tests using start() also show that a run goes on without its caller.
        auto runner = HVAttendeeRequest::initWithRequest(std::move(request));
        // The runner gets the delegate that the member holds now. A test that wants a new one has
        // to assign it before calling start().
        runner->setDelegate(delegate);
        runner->setContext(5);
        runner->start();
    }

    // Either kind of callback ends the wait, so callers check next whether responses or errors
    // grew. With a delegate that was already called the condition holds at once.
    bool finished() {
        return runUntil([&] { return delegate->callbacks() > 0; });
    }

    // The list is a snapshot that includes retries, so its size is the number of sends so far.
    // Fetch it again after a further send.
    std::vector<eventserver::RecordedRequest> protectedRequests() const {
        return server->requests(eventserver::AttendeeAPI::kProtectedPath);
    }

    // With the default of one, the fault answers a single matching request and a retry would get
    // the server's own answer. The identifier, not the text "refused", is what the tests vary to
    // steer the run.
    void addErrorFault(const std::string& identifier, int status = 401, int times = 1) {
        Fault fault;
        fault.pathPrefix = std::string("/v1.1/") + eventserver::AttendeeAPI::kProtectedPath;
        fault.status = status;
        fault.body = eventserver::attendeeErrorJSON(identifier, "refused", status);
        fault.times = times;
        server->addFault(fault);
    }

    std::shared_ptr<RecordingAttendeeDelegate> delegate = std::make_shared<RecordingAttendeeDelegate>();
    // Counts how often the sign-in was opened; zero at the end of a test shows that the run
    // settled without it.
    int signIns = 0;
    // Both blocks are filled when the presenter runs, so a test waits for signIns == 1 before it
    // calls either.
    HVAttendeeRequest::SuccessBlock signInSuccess;
    HVAttendeeRequest::ErrorBlock signInError;
};

// Counts plain text matches, resuming one character after each hit:
// "access_token=a&access_token=b" holds "access_token=" twice. A longer key that ends in the same
// text would count too.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(HVAttendeeRequestTest, WithoutATokenTheSignInRunsAndTheRequestIsSentOnceMoreWithTheNewToken) {
    start(protectedRequest());
    ASSERT_TRUE(runUntil([&] { return signIns == 1; }));
    // The first send goes out even though no token is stored; the sign-in opens in reply to the
    // server's refusal, not from a check made beforehand.
    auto first = protectedRequests();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].queryValues().count("access_token"), 0u);
    // The refusal is held back while the sign-in is open. The delegate hears of the run once,
    // after the retry.
    EXPECT_EQ(delegate->callbacks(), 0u);

    // The pair comes from the server's own attendee list, so the retry is accepted for real and
    // not through a fault.
    auto tokens = server->attendees().issueTokens(kEmail);
    signInSuccess(tokens->accessToken, tokens->refreshToken);
    ASSERT_TRUE(finished());
    auto sent = protectedRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].queryValues()["access_token"], tokens->accessToken);
    // The query of a GET sent twice carries each value once.
    EXPECT_EQ(occurrences(sent[1].query, "access_token="), 1u);
    // A retry that added its parameters to the address already built would give two of each. A
    // lookup by key need not show that, so the raw query is counted.
    EXPECT_EQ(occurrences(sent[1].query, "itemId="), 1u);
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_NE(delegate->responses[0].find("\"Fish & Chips\""), std::string::npos);
    // The pair from the sign-in is also stored, so that later requests can use it, and not just
    // passed to the retry.
    EXPECT_EQ(HVAttendeeRequest::accessToken(), tokens->accessToken);
    EXPECT_EQ(HVAttendeeRequest::refreshToken(), tokens->refreshToken);
}

TEST_F(HVAttendeeRequestTest, AnExpiredTokenIsRenewedOnceAndTheRequestRetriedWithTheNewPair) {
    auto old = signInDirectly();
    // Expiry touches the access tokens; the refresh token still works, which is what lets the
    // renewal succeed.
    server->attendees().expireAccessTokens();
    start(protectedRequest(true));
    ASSERT_TRUE(finished());
    // If the expected response is absent, the run's error is printed. The check for an empty list
    // keeps the message from indexing a delegate that recorded no error.
    ASSERT_EQ(delegate->responses.size(), 1u)
        << (delegate->errors.empty() ? "" : delegate->errors[0]->localizedDescription());

    auto renewals = server->requests("/v1.1/auth/refreshtoken");
    ASSERT_EQ(renewals.size(), 1u);
    auto form = renewals[0].formValues();
    EXPECT_EQ(form["grant_type"], "refresh_token");
    EXPECT_EQ(form["refresh_token"], old.refreshToken);
    EXPECT_EQ(form["eventId"], "42");
    // The renewal identifies itself with the configured authorization and API key. The expired
    // access token is not its credential.
    EXPECT_EQ(renewals[0].header("Authorization"), "Basic " + *config->authorization());
    EXPECT_EQ(renewals[0].header("Api-Key"), config->apiKey4());

    auto sent = protectedRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].queryValues()["access_token"], old.accessToken);
    auto renewed = HVAttendeeRequest::accessToken();
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, old.accessToken);
    // The renewal replaces both tokens. Keeping the old refresh token next to the new access token
    // would mix two pairs.
    EXPECT_NE(HVAttendeeRequest::refreshToken(), old.refreshToken);
    // A POST keeps its form and carries the token, escaped, in its address.
    EXPECT_EQ(sent[1].queryValues()["access_token"], *renewed);
    EXPECT_EQ(sent[1].formValues()["itemId"], "7");
    EXPECT_EQ(signIns, 0);
}

TEST_F(HVAttendeeRequestTest, APostWhoseAddressHasAQueryGetsTheTokenAfterAnAmpersand) {
    auto tokens = signInDirectly();
    HVRequest request = protectedRequest(true);
    // The address now has its own query, so the token has to be joined with an ampersand:
    // "lang=fr" becomes "lang=fr&access_token=...". A second question mark would make the token
    // part of the lang value.
    request.setURL(request.URL() + "?lang=fr");
    start(request);
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->responses.size(), 1u);
    auto sent = protectedRequests();
    ASSERT_EQ(sent.size(), 1u);
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    EXPECT_EQ(sent[0].query.rfind("lang=fr&access_token=", 0), 0u) << sent[0].query;
    EXPECT_EQ(sent[0].queryValues()["access_token"], tokens.accessToken);
    // This keeps the next check meaningful: the issued token does hold a plus sign. Form decoding
    // reads a raw plus in a query as a space, so it has to travel escaped.
    EXPECT_NE(tokens.accessToken.find('+'), std::string::npos);
    EXPECT_EQ(sent[0].query.find('+'), std::string::npos);
}

TEST_F(HVAttendeeRequestTest, AnExpiredTokenWithoutARefreshTokenOpensTheSignInWithoutAnAlert) {
    auto tokens = signInDirectly();
    // With the access token alone there is nothing to renew with, so the expired answer leads to
    // the sign-in instead.
    HVAttendeeRequest::setRefreshToken(std::nullopt);
    server->attendees().expireAccessTokens();
    start(protectedRequest());
    ASSERT_TRUE(runUntil([&] { return signIns == 1; }));
    // Pending work gets its turn before the checks that something did not happen; an alert shown
    // late would otherwise go unnoticed.
    driver.settle();
    EXPECT_EQ(alert(), nullptr);
    // The expired token stays stored while the sign-in is open; opening it does not sign the
    // attendee out.
    EXPECT_EQ(HVAttendeeRequest::accessToken(), tokens.accessToken);
    EXPECT_TRUE(server->requests("/v1.1/auth/refreshtoken").empty());
    EXPECT_EQ(delegate->callbacks(), 0u);
}

TEST_F(HVAttendeeRequestTest, MissingTokenInAnswerToARetryWithATokenFailsWithoutSigningIn) {
    signInDirectly();
    // The stored token was sent, so this refusal contradicts the request. The run ends after one
    // send, with neither a renewal nor a sign-in.
    addErrorFault("missing_token");
    start(protectedRequest());
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    ASSERT_TRUE(delegate->errors[0]);
    EXPECT_EQ(delegate->errors[0]->code(), HVErrorCodeServerMessage);
    // The delegate gets this fixed text and not the "refused" that the server's answer carried.
    EXPECT_EQ(delegate->errors[0]->localizedDescription(), "Invalid access token.");
    EXPECT_EQ(signIns, 0);
    EXPECT_EQ(protectedRequests().size(), 1u);
}

TEST_F(HVAttendeeRequestTest, RefusedCredentialsAndUnknownErrorsSignOutAndAlertWithoutACallback) {
    struct Case {
        const char* identifier;
        const char* message;
    };
    // The faults differ in their identifier alone, so that is what picks the message. An
    // identifier the client does not know shares the general text with invalid_request and
    // invalid_client.
    for (const Case& c : {Case{"invalid_credentials", "The password is not correct."},
                          Case{"invalid_request", "Something went wrong. Please try again."},
                          Case{"invalid_client", "Something went wrong. Please try again."},
                          Case{"no_such_identifier", "Something went wrong. Please try again."}}) {
        SCOPED_TRACE(c.identifier);
        // Signing in is repeated because the round before ended with both tokens removed.
        signInDirectly();
        addErrorFault(c.identifier);
        start(protectedRequest());
        ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_FALSE(HVAttendeeRequest::accessToken());
        EXPECT_FALSE(HVAttendeeRequest::refreshToken());
        // The alert has to be gone before the next round, or the wait for an alert would end at
        // once with the old message.
        alert()->dismissWithClickedButtonIndex(alert()->cancelButtonIndex(), false);
        driver.settle();
        // The delegate and signIns are shared by the rounds, so zero here covers the earlier ones
        // as well.
        EXPECT_EQ(delegate->callbacks(), 0u);
        EXPECT_EQ(signIns, 0);
    }
}

TEST_F(HVAttendeeRequestTest, AnUnconfirmedEmailAlertsAndItsSecondButtonSignsOut) {
    for (bool signOut : {false, true}) {
        SCOPED_TRACE(signOut);
        // The previous round left the address unconfirmed, so it is confirmed again before signing
        // in. Withdrawing the confirmation afterwards makes the server refuse a token it has
        // already issued.
        server->attendees().setConfirmed(kEmail, true);
        auto tokens = signInDirectly();
        server->attendees().setConfirmed(kEmail, false);
        start(protectedRequest());
        ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
        auto shown = alert();
        EXPECT_EQ(shown->message(), "Please confirm your e-mail address first: follow the link in the message we sent you.");
        ASSERT_EQ(shown->numberOfButtons(), 2);
        EXPECT_EQ(shown->buttonTitleAtIndex(1), "Sign out");
        ASSERT_TRUE(driver.tap(signOut ? "Sign out" : "OK"));
        driver.settle();
        EXPECT_EQ(alert(), nullptr);
        // "OK" (signOut false) keeps the token and "Sign out" (signOut true) removes it. Neither
        // button leads to a callback.
        EXPECT_EQ(HVAttendeeRequest::accessToken().has_value(), !signOut);
        EXPECT_EQ(delegate->callbacks(), 0u);
    }
}

TEST_F(HVAttendeeRequestTest, FailuresWithoutAnAttendeeErrorReachTheDelegateAndKeepTheTokens) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool hasError;
    };
    // None of these bodies holds a readable attendee error. The 401 among them shows that the
    // status alone starts no renewal, sign-in or sign-out.
    for (const Case& c :
         {Case{"html 404", 404, "<html><body>Not here</body></html>", true},
          Case{"empty 401", 401, "", false}, Case{"json without error", 500, R"({"message":"down"})", true},
          Case{"devMsge not a string", 400, R"({"error":{"devMsge":4}})", true}}) {
        SCOPED_TRACE(c.name);
        auto tokens = signInDirectly();
        delegate = std::make_shared<RecordingAttendeeDelegate>();
        Fault fault;
        fault.pathPrefix = "/v1.1/attendee";
        fault.status = c.status;
        fault.body = c.body;
        fault.times = 1;
        server->addFault(fault);
        start(protectedRequest());
        ASSERT_TRUE(finished());
        ASSERT_EQ(delegate->errors.size(), 1u);
        // The error handed to the delegate may be absent, as for the empty 401. The failure is
        // still reported, so a delegate must not rely on having an error to read.
        EXPECT_EQ(delegate->errors[0].has_value(), c.hasError);
        if (c.hasError) {
            EXPECT_EQ(delegate->errors[0]->code(), HVErrorCodeLocalFailure);
        }
        EXPECT_EQ(HVAttendeeRequest::accessToken(), tokens.accessToken);
        EXPECT_EQ(signIns, 0);
    }
}

TEST_F(HVAttendeeRequestTest, RenewalIsBoundedToOnePerStart) {
    // Every token the stand-in issues is expired at once.
    server->attendees().setTokenLifetime(0);
    // The run goes: send, refused as expired, renew, send again, refused as expired, fail. That
    // makes two sends and one renewal; without a limit the cycle would not end.
    signInDirectly();
    start(protectedRequest());
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0]->localizedDescription(), "Invalid access token.");
    EXPECT_EQ(server->requests("/v1.1/auth/refreshtoken").size(), 1u);
    EXPECT_EQ(protectedRequests().size(), 2u);

    // A renewal refused as expired ends the run too.
    server->clearRequests();
    delegate = std::make_shared<RecordingAttendeeDelegate>();
    Fault fault;
    fault.pathPrefix = "/v1.1/auth/refreshtoken";
    fault.status = 401;
    // The renewal itself now answers with the identifier that normally starts a renewal. Treating
    // it like a refusal of the protected request would renew again.
    fault.body = eventserver::attendeeErrorJSON("expired_token", "expired", 401);
    server->addFault(fault);
    start(protectedRequest());
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0]->localizedDescription(), "Invalid access token.");
    // The recorded requests were cleared in between, so this renewal belongs to the second start:
    // the limit counts per start and leaves a later one free to renew.
    EXPECT_EQ(server->requests("/v1.1/auth/refreshtoken").size(), 1u);
    EXPECT_EQ(signIns, 0);
}

TEST_F(HVAttendeeRequestTest, ASecondRefusalAfterTheSignInFailsInsteadOfSigningInAgain) {
    start(protectedRequest());
    // The fault below answers one request, so it is added after the first send has been refused.
    // Added earlier, it would be used up before the retry.
    ASSERT_TRUE(runUntil([&] { return signIns == 1; }));
    // The server refuses the token the sign-in gave.
    addErrorFault("invalid_token");
    signInSuccess("not-a-token", "not-a-refresh-token");
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0]->localizedDescription(), "Invalid access token.");
    EXPECT_EQ(signIns, 1);
}

TEST_F(HVAttendeeRequestTest, ASignInFailureReachesTheDelegate) {
    start(protectedRequest());
    ASSERT_TRUE(runUntil([&] { return signIns == 1; }));
    signInError(HVError::errorWithCode(HVErrorCodeLocalFailure, "refused"));
    // No loop is pumped between the block and this check, so the sign-in's error has to reach the
    // delegate within the call.
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0]->localizedDescription(), "refused");
}

TEST_F(HVAttendeeRequestTest, ARenewalAnswerThatIsNotATokenAnswerFailsAndKeepsTheTokens) {
    auto tokens = signInDirectly();
    server->attendees().expireAccessTokens();
    Fault fault;
    fault.kind = Fault::Kind::Envelope;
    fault.pathPrefix = "/v1.1/auth/refreshtoken";
    // The access token is readable but the refresh token is a number, so the answer as a whole is
    // refused.
    fault.body = R"({"access_token":"leaked-access","refresh_token":12})";
    server->addFault(fault);
    start(protectedRequest());
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    // Within a run the parse failure arrives with the server message code; tokenInfoWithJSON
    // called directly reports the local failure code.
    EXPECT_EQ(delegate->errors[0]->code(), HVErrorCodeServerMessage);
    const std::string description = delegate->errors[0]->localizedDescription();
    EXPECT_EQ(description.rfind("Unable to parse renew JSON: ", 0), 0u) << description;
    // The description may quote the answer it could not use, as with "[1,2]" in the parser test
    // below, but a token value must not appear in it.
    EXPECT_EQ(description.find("leaked-access"), std::string::npos) << description;
    // Nothing of the half-valid answer is stored, so the old pair stays complete.
    EXPECT_EQ(HVAttendeeRequest::accessToken(), tokens.accessToken);
    EXPECT_EQ(HVAttendeeRequest::refreshToken(), tokens.refreshToken);
    EXPECT_EQ(capturedLog().find("leaked-access"), std::string::npos);
}

TEST_F(HVAttendeeRequestTest, ANetworkFailureReachesTheDelegateWithItsError) {
    signInDirectly();
    Fault fault;
    fault.kind = Fault::Kind::Drop;
    fault.pathPrefix = "/v1.1/attendee";
    fault.body = "";
    server->addFault(fault);
    start(protectedRequest());
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_TRUE(delegate->errors[0].has_value());
}

TEST_F(HVAttendeeRequestTest, StartingAgainCancelsTheSendInFlight) {
    signInDirectly();
    Fault stall;
    stall.kind = Fault::Kind::Stall;
    stall.pathPrefix = "/v1.1/attendee";
    // The first send hangs and uses up the fault, so the second gets a normal answer.
    stall.times = 1;
    server->addFault(stall);
    // The start() helper makes a new runner per call. This test needs the same one started twice.
    auto runner = HVAttendeeRequest::initWithRequest(protectedRequest());
    runner->setDelegate(delegate);
    runner->start();
    // The server must have received the first send before the second start, or there would be
    // nothing in flight to cancel.
    ASSERT_TRUE(runUntil([&] { return protectedRequests().size() == 1; }));
    runner->start();
    ASSERT_TRUE(finished());
    server->clearFaults();
    // Leaves time for a late callback from the cancelled send, which would show up below as a
    // second response or an error.
    ASSERT_TRUE(settled());
    EXPECT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->errors.size(), 0u);
}

TEST_F(HVAttendeeRequestTest, TokenAnswersAreParsedStrictly) {
    struct Case {
        std::optional<std::string> text;
        const char* description; // start of the error's description; null: the decoder's own
    };
    for (const Case& c :
         {Case{std::nullopt, "Unable to parse renew JSON: "}, Case{"", "Unable to parse renew JSON: "},
          Case{"not json", nullptr}, Case{"[1,2]", "Unable to parse renew JSON: [1,2]"},
          Case{R"({"access_token":"a"})", "Unable to parse renew JSON: "},
          Case{R"({"access_token":"a","refresh_token":5})", "Unable to parse renew JSON: "}}) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        std::optional<HVError> error;
        EXPECT_FALSE(HVAttendeeRequest::tokenInfoWithJSON(c.text, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), HVErrorCodeLocalFailure);
        // Text that is not JSON fails in the decoder, whose own message is passed on, so the test
        // just checks that the renewal wording is absent.
        if (c.description) {
            EXPECT_EQ(error->localizedDescription().rfind(c.description, 0), 0u)
                << error->localizedDescription();
        } else {
            EXPECT_EQ(error->localizedDescription().find("renew"), std::string::npos);
        }
    }
    std::optional<HVError> error;
    // Unknown keys such as expires are ignored, and characters like + and / come through
    // unchanged; escaping is left to the sending side.
    auto tokens = HVAttendeeRequest::tokenInfoWithJSON(
        R"({"access_token":"a+1","refresh_token":"r/2","expires":3})", &error);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->accessToken, "a+1");
    EXPECT_EQ(tokens->refreshToken, "r/2");
}

TEST_F(HVAttendeeRequestTest, TokensAreKeptPerEventAndSignOutRemovesOnlyThisEventsPair) {
    auto keychain = device::Keychain::shared();
    // An item of the same event under another service, there to show that signOut() does not clear
    // by event number alone.
    keychain->setPassword(HVAccount::keychainService, "42/visit/x", "visit-password");
    // The running event is looked up at each call, so changing this number switches which pair the
    // static accessors read and write.
    runningEventId = 43;
    HVAttendeeRequest::setAccessToken("other-event-access");
    HVAttendeeRequest::setRefreshToken("other-event-refresh");
    runningEventId = 42;
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
    HVAttendeeRequest::setAccessToken("access");
    HVAttendeeRequest::setRefreshToken("refresh");
    // The event number is part of the item's name, which keeps the pairs apart. With another
    // format, tokens already stored would no longer be found.
    EXPECT_EQ(keychain->password(HVAttendeeRequest::keychainService, "com.sarvik.tests.42.accessToken"),
              "access");

    HVAttendeeRequest::signOut();
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
    EXPECT_FALSE(HVAttendeeRequest::refreshToken());
    EXPECT_EQ(keychain->password(HVAccount::keychainService, "42/visit/x"), "visit-password");
    runningEventId = 43;
    EXPECT_EQ(HVAttendeeRequest::accessToken(), "other-event-access");
    EXPECT_EQ(HVAttendeeRequest::refreshToken(), "other-event-refresh");
    // Without a running event there is nothing to read or write.
    runningEventId = std::nullopt;
    HVAttendeeRequest::setAccessToken("nowhere");
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
}

TEST_F(HVAttendeeRequestTest, EmptyAndAbsentValuesAreStoredAsTheCredentialStoreExpects) {
    // Nothing stored: absent changes nothing, empty writes an empty item.
    HVAttendeeRequest::setAccessToken(std::nullopt);
    EXPECT_FALSE(HVAttendeeRequest::accessToken());
    HVAttendeeRequest::setAccessToken("");
    EXPECT_EQ(HVAttendeeRequest::accessToken(), "");
    // Something stored: empty or absent removes it.
    for (std::optional<std::string> cleared :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        // In the first round this also replaces the empty item left above, so a stored empty
        // string does not block a real token.
        HVAttendeeRequest::setAccessToken("token");
        EXPECT_EQ(HVAttendeeRequest::accessToken(), "token");
        HVAttendeeRequest::setAccessToken(cleared);
        EXPECT_FALSE(HVAttendeeRequest::accessToken());
    }
    // An empty stored token counts as none: the request goes out without one.
    HVAttendeeRequest::setAccessToken("");
    start(protectedRequest());
    ASSERT_TRUE(runUntil([&] { return signIns == 1; }));
    // The parameter is left out altogether, not sent with an empty value.
    EXPECT_EQ(protectedRequests()[0].queryValues().count("access_token"), 0u);
}

TEST_F(HVAttendeeRequestTest, NoTokenReachesTheLogOverAWholeRun) {
    auto old = signInDirectly();
    server->attendees().expireAccessTokens();
    start(protectedRequest(true));
    ASSERT_TRUE(finished());
    ASSERT_EQ(delegate->responses.size(), 1u);
    // Then a run that fails with a refused renewal carrying tokens.
    server->attendees().expireAccessTokens();
    delegate = std::make_shared<RecordingAttendeeDelegate>();
    Fault fault;
    fault.pathPrefix = "/v1.1/auth/refreshtoken";
    fault.status = 500;
    // The body offers a token although the renewal is refused, so quoting the answer in the log
    // would reveal it.
    fault.body = R"({"error":"x","refresh_token":"leaked-refresh"})";
    server->addFault(fault);
    start(protectedRequest());
    ASSERT_TRUE(finished());
    std::string log = capturedLog();
    // Shows that the failure was logged and captured; without it, the searches below would pass on
    // an empty log.
    EXPECT_NE(log.find("HVAttendeeRequest failed with error: "), std::string::npos);
    // Covers the first pair and the one renewed in the first run. Reading the stored pair here
    // relies on the failed renewal having kept it.
    for (const std::string& secret :
         {old.accessToken, old.refreshToken, *HVAttendeeRequest::accessToken(),
          *HVAttendeeRequest::refreshToken(), std::string("leaked-refresh"), std::string("client-secret")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

TEST(HVAttendeeErrorTest, ReadsTheServersErrorObject) {
    HVAttendeeError error;
    std::optional<HVError> failure;
    ASSERT_TRUE(error.parseJSON(fnd::parseJSON(R"({"error":{"devMsge":"expired_token","usrMsge":"Expired",)"
                                               R"("code":401,"extra":true}})"),
                                &failure));
    EXPECT_EQ(error.identifier(), HVAttendeeError::ExpiredToken);
    EXPECT_EQ(error.code(), 401);
    // The identifier is read from devMsge, while this accessor returns the text of usrMsge.
    EXPECT_EQ(error.developerDescription(), "Expired");

    // The refused shapes are a root that is not an object, an error that is not an object, an
    // error without devMsge, and a code that is not a number.
    for (const char* text : {R"([])", R"({"error":"text"})", R"({"error":{"usrMsge":"x"}})",
                             R"({"error":{"devMsge":"x","code":"many"}})"}) {
        SCOPED_TRACE(text);
        HVAttendeeError refused;
        std::optional<HVError> why;
        EXPECT_FALSE(refused.parseJSON(fnd::parseJSON(text), &why));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->code(), HVErrorCodeLocalFailure);
    }
    // Pins the numeric values: 7 for this identifier and 0 for text that is not known. Matching
    // respects case, so "Expired_token" is unknown.
    EXPECT_EQ(HVAttendeeError::errorIdentifierForString("email_not_confirmed"), 7u);
    EXPECT_EQ(HVAttendeeError::errorIdentifierForString("Expired_token"), 0u);
}
