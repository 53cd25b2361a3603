// The fixture of the outside social networks: the identities' fixture with the TLS stand-in answering for
// Twitter, LinkedIn and Facebook (their hosts and keys in the configuration, the stand-in's certificate
// trusted), and helpers that wait for the authorisation page and follow its links as a tap does.
#pragma once

#include "Modules/Accounts/HVAuthorizationOverlay.h"
#include "Platform/Foundation/JSON.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"

#include <optional>
#include <string>
#include <vector>

class SocialNetworkTest : public IdentityTest {
protected:
    static constexpr const char* twitterKey = "tw-key+/=";
    static constexpr const char* twitterSecret = "tw secret&%é";
    static constexpr const char* linkedInKey = "li-key";
    static constexpr const char* linkedInSecret = "li+secret=";
    static constexpr const char* facebookAppId = "4242";

    void SetUp() override {
        IdentityTest::SetUp();
        startSecureServer();
        const std::string host = secure->baseURL().substr(std::string("https://").size());
        fnd::Value info = configInfo(server->baseURL());
        fnd::Value sarvik = info["Sarvik"];
        sarvik.set("socialNetworks", fnd::Value::dictionary({{"twitter", host + "/twitter"},
                                                             {"linkedInAPI", host + "/linkedin"},
                                                             {"linkedInWeb", host + "/linkedin-web"},
                                                             {"facebookGraph", host + "/graph"},
                                                             {"facebookWeb", host + "/facebook-web"}}));
        fnd::Value secrets = sarvik["secrets"];
        secrets.set("twitterConsumerKey", twitterKey);
        secrets.set("twitterConsumerSecret", twitterSecret);
        secrets.set("linkedInConsumerKey", linkedInKey);
        secrets.set("linkedInConsumerSecret", linkedInSecret);
        secrets.set("facebookAppId", facebookAppId);
        sarvik.set("secrets", secrets);
        info.set("Sarvik", sarvik);
        config = std::make_shared<HVAppConfig>(info);
        networks().addConsumer(twitterKey, twitterSecret);
        networks().addConsumer(linkedInKey, linkedInSecret);
        networks().setFacebookAppId(facebookAppId);
    }

    void TearDown() override {
        if (auto overlay = HVAuthorizationOverlay::current())
            overlay->dismiss();
        IdentityTest::TearDown();
    }

    eventserver::SocialNetworksAPI& networks() { return secure->socialNetworks(); }

    // The links of the authorisation page once it has loaded ("Allow" first, then "Deny").
    std::vector<std::string> pageLinks() {
        std::vector<std::string> links;
        runUntil([&] {
            auto overlay = HVAuthorizationOverlay::current();
            if (overlay && !overlay->webView()->isLoading())
                links = overlay->webView()->links();
            return links.size() >= 2;
        });
        return links;
    }
    // Follows the page's link as a tap on it does.
    bool follow(const std::string& link) {
        auto overlay = HVAuthorizationOverlay::current();
        if (!overlay)
            return false;
        overlay->webView()->followLink(link);
        driver.settle();
        return true;
    }
    bool allow() {
        auto links = pageLinks();
        return links.size() >= 2 && follow(links[0]);
    }
    bool deny() {
        auto links = pageLinks();
        return links.size() >= 2 && follow(links[1]);
    }
    // Taps the overlay's close button.
    bool closeOverlay() {
        auto overlay = HVAuthorizationOverlay::current();
        if (!overlay)
            return false;
        driver.tap(driver.screenCenter(*overlay->closeButton()));
        driver.settle();
        return true;
    }

    // Every signed request the stand-in saw was accepted by its verifier.
    void expectNoRefusal() {
        auto refusals = networks().refusals();
        EXPECT_TRUE(refusals.empty()) << (refusals.empty() ? "" : refusals.front());
    }
    // No key, secret or token of the services in the captured log.
    void expectNoSecretLogged() {
        const std::string logged = capturedLog();
        for (const std::string& secret : {std::string(twitterSecret), std::string(linkedInSecret)})
            EXPECT_EQ(logged.find(secret), std::string::npos);
        for (const std::string& token : networks().accessTokens())
            EXPECT_EQ(logged.find(token), std::string::npos);
        EXPECT_EQ(logged.find("oauth_signature"), std::string::npos);
        EXPECT_EQ(logged.find("fbt+"), std::string::npos);
    }
};

// The answer of an identity's handler, once it has come.
struct Answer {
    std::optional<std::optional<HVError>> error;
    fnd::Value value;
    HVSocialNetworkId::CompletionHandler handler() {
        return [this](std::optional<HVError> e) { error = std::move(e); };
    }
    HVSocialNetworkId::UserInfoHandler userInfoHandler() {
        return [this](const fnd::Value& v, std::optional<HVError> e) {
            value = v;
            error = std::move(e);
        };
    }
    bool came() const { return error.has_value(); }
    bool succeeded() const { return error && !*error; }
    bool cancelled() const { return error && HVSocialNetworkId::isCancelledError(*error); }
};
