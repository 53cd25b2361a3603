#include "Modules/Accounts/HVTwitterId.h"

#include "Modules/Accounts/HVUnavailableNetwork.h"

void HVTwitterId::loginWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVTwitterId::logoutWithCompletionHandler(CompletionHandler handler) {
    setUserInfo({});
    if (handler)
        handler(std::nullopt);
}

void HVTwitterId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    if (handler)
        handler(userInfo(), unavailableNetworkError());
}

void HVTwitterId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVTwitterId::sendMessage(const std::string&, gfx::ImagePtr, CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}
