/*
 * Logs in through a form that answers later. loginWithCompletionHandler keeps the handler and
 * shows the form, which reports to didAuthenticate or didFail; these take the handler out and call
 * it. The cached profile decides the rest: while there is one, requests for the user or friends
 * answer at once, and without one they go through the log-in.
 */
#include "Modules/Accounts/HVAccountId.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVAccount.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"

void HVAccountId::loginWithCompletionHandler(CompletionHandler handler) {
    // sharedSelf needs the identity to be owned by a shared pointer already.
    auto form = std::make_shared<HVAuthenticationViewController>(fnd::sharedSelf(this));
    form->delegate = fnd::sharedSelf(this);
    // Kept before the form is shown, so even an immediate answer finds it.
    handler_ = std::move(handler);
    form->show();
}

void HVAccountId::logoutWithCompletionHandler(CompletionHandler handler) {
    // A null profile is what the other methods read as logged out.
    setUserInfo({});
    if (handler)
        handler(std::nullopt);
}

void HVAccountId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    if (!userInfo().isNull()) {
        if (handler)
            handler(userInfo(), std::nullopt);
        return;
    }
    // The identity stores this handler itself, so a strong pointer in it would keep the identity
    // alive through its own member.
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    loginWithCompletionHandler([weak, handler = std::move(handler)](std::optional<HVError> error) {
        auto self = weak.lock();
        if (handler)
            handler(self ? self->userInfo() : fnd::Value(), std::move(error));
    });
}

void HVAccountId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    if (!userInfo().isNull()) {
        if (handler)
            handler(std::nullopt);
        return;
    }
    loginWithCompletionHandler(std::move(handler));
}

fnd::Value HVAccountId::standardizedUserInfo() const {
    const auto& profile = userInfo();
    if (profile.isNull())
        return {};
    return HVAccount::standardizedUserInfoWithUserInfo(profile, nullptr);
}

std::optional<std::string> HVAccountId::userName() const {
    auto standard = standardizedUserInfo();
    if (standard.isNull())
        return std::nullopt;
    // Views into `standard`, which outlives the call; a part that is no text reads as empty.
    auto part = [&](const char* key) { return standard[key].asText(); };
    return stringWithString1(part(HVUserKey::FirstName), part(HVUserKey::LastName), " ");
}

void HVAccountId::didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>&) {
    // Emptied before the call, so the handler may start another log-in without losing the new
    // handler, and a repeated report does nothing.
    if (auto handler = std::exchange(handler_, nullptr))
        handler(std::nullopt);
}

void HVAccountId::didFail(ui::ViewController*) {
    // Whatever made the form fail, the handler is told it was cancelled.
    if (auto handler = std::exchange(handler_, nullptr))
        handler(cancelledError());
}

// Shares its title with the plain badge; only type() tells the two apart.
std::string HVVisitId::name() const {
    return fnd::localizedString("global_badge");
}

std::string HVBadgeId::name() const {
    return fnd::localizedString("global_badge");
}
