#include "Modules/Accounts/HVLinkedInId.h"

#include "Modules/Accounts/HVUnavailableNetwork.h"

void HVLinkedInId::loginWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVLinkedInId::logoutWithCompletionHandler(CompletionHandler handler) {
    setUserInfo({});
    if (handler)
        handler(std::nullopt);
}

void HVLinkedInId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    if (handler)
        handler(userInfo(), unavailableNetworkError());
}

void HVLinkedInId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}

void HVLinkedInId::sendMessage(const std::string&, gfx::ImagePtr, CompletionHandler handler) {
    if (handler)
        handler(unavailableNetworkError());
}
