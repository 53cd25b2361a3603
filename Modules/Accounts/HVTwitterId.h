// The visitor's Twitter identity: logs in through its Twitter client, reads the profile and the ids of the
// accounts the user follows, and tweets messages (pictures are not sent).
#pragma once

#include "Modules/Accounts/HVOAuthNetworkId.h"
#include "Modules/Accounts/QoTwitterEngine.h"

class HVTwitterId : public HVOAuthNetworkId {
public:
    HVTwitterId();

    std::string name() const override { return "Twitter"; }
    std::string type() const override { return "tw"; }
    std::size_t maxMessageCharCount() const override { return 140; }

    fnd::Value standardizedUserInfo() const override;
    // The friend list's "ids", written out.
    std::optional<std::vector<std::string>> friendIds() const override;
    void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) override;

    std::shared_ptr<QoTwitterEngine> twitterEngine() const {
        return std::static_pointer_cast<QoTwitterEngine>(engine());
    }

protected:
    std::string userNameFromUserInfo(const fnd::Value& userInfo) const override;
};
