/*
 * Translates between Twitter's JSON and the common identity interface: profile fields get the
 * standard keys, friend ids become strings and a tweet's error goes through mapped(). The engine
 * made in the constructor is handed to the base class and fetched back through twitterEngine().
 */
#include "Modules/Accounts/HVTwitterId.h"

HVTwitterId::HVTwitterId() : HVOAuthNetworkId(QoTwitterEngine::make()) {}

std::string HVTwitterId::userNameFromUserInfo(const fnd::Value& userInfo) const {
    return profileText(userInfo["name"]).value_or("");
}

fnd::Value HVTwitterId::standardizedUserInfo() const {
    const fnd::Value& info = userInfo();
    if (info.isNull())
        return {};
    fnd::Value standardized = fnd::Value::dictionary();
    // The whole name goes to "first_name"; a field for which profileText yields nothing is left
    // out, not set empty.
    const std::pair<const char*, const char*> keys[] = {{"id", "id"},
                                                        {"name", "first_name"},
                                                        {"url", "website"},
                                                        {"location", "address"},
                                                        {"profile_image_url", "picture"}};
    for (const auto& [from, to] : keys)
        if (auto text = profileText(info[from]))
            standardized.set(to, *text);
    return standardized;
}

std::optional<std::vector<std::string>> HVTwitterId::friendIds() const {
    const fnd::Value& ids = friends()["ids"];
    // No value means there is no id list; an empty vector means the list holds no usable id.
    if (!ids.isArray())
        return std::nullopt;
    std::vector<std::string> written;
    for (const fnd::Value& id : ids.asArray())
        if (auto text = profileText(id))
            written.push_back(*text);
    return written;
}

void HVTwitterId::sendMessage(const std::string& text, gfx::ImagePtr, CompletionHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    twitterEngine()->sendTweet(text, [weak, this, handler](std::optional<HVError> error) {
        // mapped() needs the identity, so it runs only if lock() succeeds, and that temporary
        // keeps the identity alive through the handler call. Otherwise the error is passed on
        // unmapped.
        if (handler)
            handler(weak.lock() ? mapped(std::move(error)) : std::move(error));
    });
}
