/*
 * Connects an identity to its OAuth client: log-in, profile and friends requests go to the engine,
 * and what comes back is kept in the identity before the caller's handler runs. The engine's
 * callbacks hold the identity weakly and touch it only while it exists, but the caller hears the
 * outcome either way.
 */
#include "Modules/Accounts/HVOAuthNetworkId.h"

HVOAuthNetworkId::HVOAuthNetworkId(std::shared_ptr<HVOAuthClient> engine) : engine_(std::move(engine)) {
    // The progress texts are the overlay's business; the identity shows none.
    engine_->setStatusHandler([](const std::string&) {});
}

HVOAuthNetworkId::~HVOAuthNetworkId() {
    // The client can outlive the identity through engine(), so its requests are cancelled
    // explicitly.
    engine_->cancelAllOperations();
}

std::optional<HVError> HVOAuthNetworkId::mapped(std::optional<HVError> error) const {
    // Callers can then recognise a cancellation without knowing each service's own error domain
    // and text.
    if (engine_->isCancellation(error))
        return cancelledError();
    return error;
}

void HVOAuthNetworkId::loginWithCompletionHandler(CompletionHandler handler) {
    // Already logged in: the handler runs before this method returns.
    if (engine_->isAuthenticated()) {
        if (handler)
            handler(std::nullopt);
        return;
    }
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    engine_->authenticateWithCompletionBlock([weak, this, handler](std::optional<HVError> error) {
        auto self = weak.lock();
        if (handler)
            handler(self ? mapped(std::move(error)) : std::move(error));
    });
}

void HVOAuthNetworkId::logoutWithCompletionHandler(CompletionHandler handler) {
    engine_->forgetStoredToken();
    setUserInfo({});
    // The held name was built from the old profile; if it stayed, the next account would appear
    // under it.
    userName_.reset();
    if (handler)
        handler(std::nullopt);
}

bool HVOAuthNetworkId::isLogged() const {
    return engine_->isAuthenticated();
}

void HVOAuthNetworkId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    engine_->getUserInfoWithCompletionBlock(
        [weak, this, handler](const fnd::Value& answer, std::optional<HVError> error) {
            auto self = weak.lock();
            if (self) {
                error = mapped(std::move(error));
                // A null answer, as after a failure, leaves the earlier profile in place.
                if (!answer.isNull())
                    setUserInfo(answer);
            }
            if (handler)
                handler(answer, std::move(error));
        });
}

void HVOAuthNetworkId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    engine_->getFriendsWithCompletionBlock(
        [weak, this, handler](const fnd::Value& answer, std::optional<HVError> error) {
            auto self = weak.lock();
            if (self) {
                error = mapped(std::move(error));
                // Anything but a dictionary leaves the cached friends untouched.
                if (answer.isDictionary())
                    setFriends(answer);
            }
            if (handler)
                handler(std::move(error));
        });
}

std::optional<std::string> HVOAuthNetworkId::userName() const {
    const fnd::Value& info = userInfo();
    if (info.isNull())
        return std::nullopt;
    // A name given through setUserName is already held here, so it takes precedence over the
    // profile's.
    if (!userName_)
        userName_ = userNameFromUserInfo(info);
    return userName_;
}

std::optional<std::string> profileText(const fnd::Value& value) {
    if (value.isText())
        return value.stringValue();
    if (value.isInteger())
        return std::to_string(value.integerValue());
    // The integer 42 has already become "42" above; the explicit test keeps a boolean from being
    // written out as a number.
    if (value.isNumber() && !value.isBool())
        return value.stringValue();
    return std::nullopt;
}
