/*
 * Gives the OAuth client Twitter's paths and callback rules and issues the tweet, profile and
 * friend requests. make() takes the host and consumer credentials from the current configuration.
 * Authorisation opens authorizeURLString, and callbackKind judges the URLs that follow; tweets
 * wait on authenticateFirst, while the two reads go through getJSON.
 */
#include "Modules/Accounts/QoTwitterEngine.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Weak.h"

std::shared_ptr<QoTwitterEngine> QoTwitterEngine::make() {
    auto config = HVRequestEnvironment::current().config();
    // Without a configuration the engine is still made, from default settings.
    HVSocialNetworkSettings settings = config ? config->socialNetworks() : HVSocialNetworkSettings();
    return std::make_shared<QoTwitterEngine>(settings.twitterHost, settings.twitterConsumerKey,
                                             settings.twitterConsumerSecret);
}

QoTwitterEngine::QoTwitterEngine(std::string hostName, std::string consumerKey, std::string consumerSecret)
    : HVOAuthClient(std::move(hostName), std::move(consumerKey), std::move(consumerSecret),
                    std::string(callbackScheme) + "://auth_token",
                    {"oauth/request_token",
                     "oauth/access_token",
                     "com.QoTwitterEngine.ErrorDomain",
                     "QoTwitterEngineAuthenticationCancelled",
                     {600, 550}}) {}

// Needs the request token to be in place already, as token() is empty before.
std::string QoTwitterEngine::authorizeURLString() const {
    return urlForPath("oauth/authorize", true) + "?oauth_token=" + oauth::encode(token());
}

HVOAuthClient::CallbackKind QoTwitterEngine::callbackKind(const std::string& url) const {
    const std::string prefix = std::string(callbackScheme) + ":";
    if (url.rfind(prefix, 0) != 0)
        return CallbackKind::None;
    std::size_t question = url.find('?');
    // Only a query that begins with "denied" counts as a refusal: "?denied=abc" is Refused,
    // "?oauth_token=abc" Authorised. With a final "?" the position equals the length, which
    // compare accepts.
    bool denied = question != std::string::npos && url.compare(question + 1, 6, "denied") == 0;
    return denied ? CallbackKind::Refused : CallbackKind::Authorised;
}

void QoTwitterEngine::sendTweet(const std::string& text, Completion completion) {
    auto self = fnd::sharedSelf(this);
    // A true result means the login has taken over: this call ends, and the first closure sends
    // the tweet again later, holding the engine alive meanwhile. The second reports a failed
    // login.
    if (authenticateFirst([self, text, completion] { self->sendTweet(text, completion); },
                          [completion](HVError error) {
                              if (completion)
                                  completion(std::move(error));
                          }))
        return;
    auto operation = operationWithPath("1.1/statuses/update.json", {{"status", text}}, "POST", true);
    status("Sending tweet...");
    send(operation, std::move(completion));
}

net::Parameters QoTwitterEngine::screenNameParameters() const {
    net::Parameters parameters;
    if (screenName())
        parameters["screen_name"] = *screenName();
    return parameters;
}

void QoTwitterEngine::getUserInfoWithCompletionBlock(JSONCompletion completion) {
    // The parameters are built inside the closure, so the screen name is read when getJSON calls
    // it, not when the request is made.
    getJSON([this] { return std::pair(std::string("1.1/users/show.json"), screenNameParameters()); },
            std::move(completion));
}

void QoTwitterEngine::getFriendsWithCompletionBlock(JSONCompletion completion) {
    getJSON([this] { return std::pair(std::string("1.1/friends/ids.json"), screenNameParameters()); },
            std::move(completion));
}
