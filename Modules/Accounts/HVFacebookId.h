// The visitor's Facebook identity: its name, kind and message limit. Its client is not built yet, so every
// request is answered with a failure (a log-out still forgets the cached profile).
#pragma once

#include "Base/UI/HVSocialNetworkId.h"

class HVFacebookId : public HVSocialNetworkId {
public:
    std::string name() const override { return "Facebook"; }
    std::string type() const override { return "fb"; }
    std::size_t maxMessageCharCount() const override { return 1000; }

    void loginWithCompletionHandler(CompletionHandler handler) override;
    void logoutWithCompletionHandler(CompletionHandler handler) override;
    void getUserInfoWithCompletionHandler(UserInfoHandler handler) override;
    void getFriendsWithCompletionHandler(CompletionHandler handler) override;
    void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) override;
};
