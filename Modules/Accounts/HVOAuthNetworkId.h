// What the Twitter and LinkedIn identities share: an OAuth client of their own, log-in and log-out through
// it, the profile and the friends it reads (kept as the base keeps them), and the display name held once
// built from the profile.
#pragma once

#include "Base/UI/HVSocialNetworkId.h"
#include "Modules/Accounts/HVOAuthClient.h"

#include <memory>
#include <optional>
#include <string>

class HVOAuthNetworkId : public HVSocialNetworkId {
public:
    explicit HVOAuthNetworkId(std::shared_ptr<HVOAuthClient> engine);
    ~HVOAuthNetworkId() override;

    const std::shared_ptr<HVOAuthClient>& engine() const { return engine_; }

    void loginWithCompletionHandler(CompletionHandler handler) override;
    // Forgets the stored token and the profile; the cached friends stay.
    void logoutWithCompletionHandler(CompletionHandler handler) override;
    bool isLogged() const override;
    void getUserInfoWithCompletionHandler(UserInfoHandler handler) override;
    void getFriendsWithCompletionHandler(CompletionHandler handler) override;
    std::optional<std::string> userName() const override;
    void setUserName(std::optional<std::string> name) { userName_ = std::move(name); }

protected:
    // The display name made from the profile the first time it is asked for.
    virtual std::string userNameFromUserInfo(const fnd::Value& userInfo) const = 0;
    // The client's cancellation as the identities' own.
    std::optional<HVError> mapped(std::optional<HVError> error) const;

private:
    std::shared_ptr<HVOAuthClient> engine_;
    mutable std::optional<std::string> userName_;
};

// A profile value as text: texts as they are, numbers written out; nothing for anything else.
std::optional<std::string> profileText(const fnd::Value& value);
