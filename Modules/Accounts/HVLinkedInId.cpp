/*
 * Turns what the LinkedIn client has read into the forms the rest of the app uses: a display name,
 * a flat dictionary of profile entries and a list of connection ids. These readers work on the
 * kept profile and friends and send no request themselves; only sendMessage goes to the client.
 */
#include "Modules/Accounts/HVLinkedInId.h"

HVLinkedInId::HVLinkedInId() : HVOAuthNetworkId(HVLinkedInEngine::make()) {}

std::string HVLinkedInId::userNameFromUserInfo(const fnd::Value& userInfo) const {
    std::string name;
    // Parts are joined by one space, and a missing or empty part adds none: "Ann" and "Lee" give
    // "Ann Lee", "Lee" alone gives "Lee".
    for (const char* key : {"firstName", "lastName"})
        if (auto part = profileText(userInfo[key]); part && !part->empty())
            name += (name.empty() ? "" : " ") + *part;
    return name;
}

fnd::Value HVLinkedInId::standardizedUserInfo() const {
    const fnd::Value& info = userInfo();
    if (info.isNull())
        return {};
    fnd::Value standardized = fnd::Value::dictionary();
    // Each pair is LinkedIn's key and the key it is stored under. An entry that has no text or
    // number is left out, so readers must allow for missing keys.
    const std::pair<const char*, const char*> keys[] = {{"id", "id"},
                                                        {"firstName", "first_name"},
                                                        {"lastName", "last_name"},
                                                        {"mainAddress", "address"},
                                                        {"emailAddress", "email"},
                                                        {"pictureUrl", "picture"}};
    for (const auto& [from, to] : keys)
        if (auto text = profileText(info[from]))
            standardized.set(to, *text);
    const fnd::Value& phones = info["phoneNumbers"]["values"];
    // The last number of the list is taken; the empty test has to come first, since back() needs
    // an element.
    if (phones.isArray() && !phones.empty())
        if (auto phone = profileText(phones.asArray().back()["phoneNumber"]))
            standardized.set("phone", *phone);
    // The current position is the first one marked current; positions without the mark give none.
    const fnd::Value& positions = info["positions"]["values"];
    if (positions.isArray())
        for (const fnd::Value& position : positions.asArray())
            if (position["isCurrent"].isBool() && position["isCurrent"].boolValue()) {
                // Title and company are set independently: a current position without a title
                // still gives its company.
                if (auto title = profileText(position["title"]))
                    standardized.set("position", *title);
                if (auto company = profileText(position["company"]["name"]))
                    standardized.set("company", *company);
                break;
            }
    return standardized;
}

std::optional<std::vector<std::string>> HVLinkedInId::friendIds() const {
    // An answer with an empty list gives an empty vector, which callers can tell apart from no
    // list at all.
    const fnd::Value& values = friends()["values"];
    if (!values.isArray())
        return std::nullopt;
    // A connection without an id is left out.
    std::vector<std::string> ids;
    for (const fnd::Value& connection : values.asArray())
        if (auto id = profileText(connection["id"]))
            ids.push_back(*id);
    return ids;
}

void HVLinkedInId::sendMessage(const std::string& text, gfx::ImagePtr, CompletionHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    linkedInEngine()->sendShare(text, [weak, this, handler](std::optional<HVError> error) {
        // mapped() needs a living identity; once it is gone, the client's error is passed on as it
        // is.
        if (handler)
            handler(weak.lock() ? mapped(std::move(error)) : std::move(error));
    });
}
