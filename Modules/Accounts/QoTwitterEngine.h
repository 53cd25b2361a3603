// The Twitter client: the three-legged log-in, status updates, the user's profile and the ids of the
// accounts the user follows. Its host and consumer credentials come from the settings.
#pragma once

#include "Modules/Accounts/HVOAuthClient.h"

class QoTwitterEngine : public HVOAuthClient {
public:
    static std::shared_ptr<QoTwitterEngine> make();
    QoTwitterEngine(std::string hostName, std::string consumerKey, std::string consumerSecret);

    // Logs in first when needed, then posts the text as is (the length limit is the caller's).
    void sendTweet(const std::string& text, Completion completion);
    void getUserInfoWithCompletionBlock(JSONCompletion completion) override;
    void getFriendsWithCompletionBlock(JSONCompletion completion) override;

    static constexpr const char* callbackScheme = "qotwitterengine";

protected:
    std::string authorizeURLString() const override;
    CallbackKind callbackKind(const std::string& url) const override;

private:
    net::Parameters screenNameParameters() const;
};
