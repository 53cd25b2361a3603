// The identities of the event's own accounts (the visit account's badge, the badge, Xing): no log-in of their
// own on an outside service; they log in through the visit-account form, which sends the badge number to the
// event server and keeps its answer as the identity's profile.
#pragma once

#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVSocialNetworkId.h"

class HVAccountId : public HVSocialNetworkId, public HVAuthenticationViewControllerDelegate {
public:
    // Shows the badge form; the handler hears of its outcome (a second log-in replaces the first's handler).
    void loginWithCompletionHandler(CompletionHandler handler) override;
    // Forgets the profile and answers at once: nothing is sent.
    void logoutWithCompletionHandler(CompletionHandler handler) override;
    // The cached profile at once, else the log-in first.
    void getUserInfoWithCompletionHandler(UserInfoHandler handler) override;
    // Account identities have no friends: a cached profile answers at once, else the log-in.
    void getFriendsWithCompletionHandler(CompletionHandler handler) override;

    // The account service's fields under the standard keys.
    fnd::Value standardizedUserInfo() const override;
    // The first and last names joined by a space; nothing without a profile.
    std::optional<std::string> userName() const override;

    void didAuthenticate(ui::ViewController* form, const std::shared_ptr<HVAccount>& account) override;
    void didFail(ui::ViewController* form) override;

    // A log-in is waiting for its form.
    bool isWaitingForForm() const { return static_cast<bool>(handler_); }

private:
    CompletionHandler handler_;
};

// The badge of the event's visit account ("badgev").
class HVVisitId : public HVAccountId {
public:
    std::string name() const override;
    std::string type() const override { return HVSocialNetworkType::VisitBadge; }
};

// A badge ("badge"); never offered in the network list.
class HVBadgeId : public HVAccountId {
public:
    std::string name() const override;
    std::string type() const override { return HVSocialNetworkType::Badge; }
};

class HVXingId : public HVAccountId {
public:
    std::string name() const override { return "Xing"; }
    std::string type() const override { return HVSocialNetworkType::Xing; }
};
