// The visitor's LinkedIn identity: logs in through its LinkedIn client, reads the profile and the
// connections, and shares messages (pictures are not sent).
#pragma once

#include "Modules/Accounts/HVLinkedInEngine.h"
#include "Modules/Accounts/HVOAuthNetworkId.h"

class HVLinkedInId : public HVOAuthNetworkId {
public:
    HVLinkedInId();

    std::string name() const override { return "LinkedIn"; }
    std::string type() const override { return "ln"; }
    std::size_t maxMessageCharCount() const override { return 700; }

    // Names, address, e-mail, the last phone number, picture, and the current position with its company.
    fnd::Value standardizedUserInfo() const override;
    // The "id" of each connection; nothing when the answer has no "values".
    std::optional<std::vector<std::string>> friendIds() const override;
    void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) override;

    std::shared_ptr<HVLinkedInEngine> linkedInEngine() const {
        return std::static_pointer_cast<HVLinkedInEngine>(engine());
    }

protected:
    std::string userNameFromUserInfo(const fnd::Value& userInfo) const override;
};
