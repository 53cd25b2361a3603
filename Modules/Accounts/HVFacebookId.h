// The visitor's Facebook identity: logs in through a Facebook session (the log-in dialog in the overlay),
// reads the profile and the friends through the Graph, and posts on the visitor's wall, with a picture when
// one is given. One Graph request runs at a time: a new one cancels the one in flight.
#pragma once

#include "Base/UI/HVSocialNetworkId.h"
#include "Modules/Accounts/HVFacebookSession.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVFacebookId : public HVSocialNetworkId {
public:
    HVFacebookId();
    ~HVFacebookId() override;

    std::string name() const override { return "Facebook"; }
    std::string type() const override { return "fb"; }
    std::size_t maxMessageCharCount() const override { return 1000; }

    void loginWithCompletionHandler(CompletionHandler handler) override;
    void logoutWithCompletionHandler(CompletionHandler handler) override;
    bool isLogged() const override;
    void getUserInfoWithCompletionHandler(UserInfoHandler handler) override;
    void getFriendsWithCompletionHandler(CompletionHandler handler) override;
    // A nil text is left out; an empty one is sent.
    void sendMessage(const std::optional<std::string>& text, gfx::ImagePtr image, CompletionHandler handler);
    void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) override;

    std::optional<std::string> userName() const override;
    fnd::Value standardizedUserInfo() const override;
    std::optional<std::vector<std::string>> friendIds() const override;

    static const std::vector<std::string>& permissions();
    static constexpr const char* profileFields = "id,first_name,last_name,email,gender,picture";

    const std::shared_ptr<HVFacebookSession>& session() const { return session_; }
    const std::shared_ptr<HVGraphRequestConnection>& connection() const { return connection_; }

private:
    static std::shared_ptr<HVFacebookSession> makeSession();
    // Cancels the request in flight and sends this one alone.
    void startRequest(HVGraphRequest request, HVGraphRequestConnection::Handler handler);

    std::shared_ptr<HVFacebookSession> session_;
    std::shared_ptr<HVGraphRequestConnection> connection_;
    mutable std::optional<std::string> userName_;
};
