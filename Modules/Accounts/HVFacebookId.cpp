#include "Modules/Accounts/HVFacebookId.h"

#include "Modules/Accounts/HVUnavailableNetwork.h"

void HVFacebookId::loginWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVFacebookId::logoutWithCompletionHandler(CompletionHandler handler) {
    setUserInfo({});
    if (handler)
        handler(std::nullopt);
}

void HVFacebookId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    if (handler)
        handler(userInfo(), unavailableNetworkError());
}

void HVFacebookId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVFacebookId::sendMessage(const std::string&, gfx::ImagePtr, CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}
