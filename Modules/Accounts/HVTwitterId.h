// The visitor's Twitter identity: its name, kind and message limit. Its client is not built yet, so every
// request is answered with a failure (a log-out still forgets the cached profile).
#pragma once

#include "Base/UI/HVSocialNetworkId.h"

class HVTwitterId : public HVSocialNetworkId {
public:
    std::string name() const override { return "Twitter"; }
    std::string type() const override { return "tw"; }
    std::size_t maxMessageCharCount() const override { return 140; }

    void loginWithCompletionHandler(CompletionHandler handler) override;
    void logoutWithCompletionHandler(CompletionHandler handler) override;
    void getUserInfoWithCompletionHandler(UserInfoHandler handler) override;
    void getFriendsWithCompletionHandler(CompletionHandler handler) override;
    void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) override;
};
