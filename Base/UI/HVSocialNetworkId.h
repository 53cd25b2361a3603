// The visitor's identity on one outside network or account (Facebook, Twitter, LinkedIn, Xing, the badge of
// the visit account): log-in and log-out, the profile and the friends, kept in the user defaults so that an
// identity stays connected across launches, the profile under the standard user keys, and posting.
#pragma once

#include "Base/Core/HVError.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The kinds of identity, as the networking module's connection types name them.
namespace HVSocialNetworkType {
inline constexpr const char* Badge = "badge";
inline constexpr const char* Card = "card";
inline constexpr const char* Facebook = "fb";
inline constexpr const char* Guest = "guest";
inline constexpr const char* LinkedIn = "ln";
inline constexpr const char* Twitter = "tw";
inline constexpr const char* VisitBadge = "badgev";
inline constexpr const char* Xing = "xing";
} // namespace HVSocialNetworkType

// The record the networking screens keep of the identity the visitor connected with.
inline constexpr const char* HVNetworkingIdentityKey = "networkingIdentity";

class HVSocialNetworkId : public std::enable_shared_from_this<HVSocialNetworkId> {
public:
    // Called with no error on success.
    using CompletionHandler = std::function<void(std::optional<HVError> error)>;
    using UserInfoHandler = std::function<void(const fnd::Value& userInfo, std::optional<HVError> error)>;

    virtual ~HVSocialNetworkId() = default;

    // The display name of the kind; empty for the base.
    virtual std::string name() const { return {}; }
    // One of HVSocialNetworkType; empty for the base.
    virtual std::string type() const { return {}; }
    // The longest message the network takes; 0 for no limit.
    virtual std::size_t maxMessageCharCount() const { return 0; }

    // The operations below do nothing in the base (not even call their handler); every kind that can be
    // offered for one overrides it. Handlers run on the main thread; a null one is not called.
    virtual void loginWithCompletionHandler(CompletionHandler handler) { (void)handler; }
    // Ends the session and forgets the profile (the cached friends stay).
    virtual void logoutWithCompletionHandler(CompletionHandler handler) { (void)handler; }
    // Whether a live session exists now; connected, for the visitor, means a cached profile instead.
    virtual bool isLogged() const { return false; }
    // Logs in first when needed, fetches the profile and keeps it.
    virtual void getUserInfoWithCompletionHandler(UserInfoHandler handler) { (void)handler; }
    virtual void getFriendsWithCompletionHandler(CompletionHandler handler) { (void)handler; }
    // Posts the message (with the image when given).
    virtual void sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) {
        (void)text, (void)image, (void)handler;
    }

    // Where the profile and the friends are kept: the name followed by "Id" (and "Id_friends"). The badge
    // kinds share their localised name, and so one key.
    std::string userInfoKey() const;
    std::string friendsKey() const;

    // The last profile fetched, in the network's own keys; null when there is none.
    const fnd::Value& userInfo() const;
    // Keeps a copy without null values (at any depth); null removes the stored profile.
    void setUserInfo(const fnd::Value& userInfo);
    // The network's last friends answer as received; null when there is none.
    const fnd::Value& friends() const;
    void setFriends(const fnd::Value& friends);

    // The user's display name from the cached profile.
    virtual std::optional<std::string> userName() const { return std::nullopt; }
    // The cached profile under the standard user keys (HVUserKey); null without a profile.
    virtual fnd::Value standardizedUserInfo() const { return {}; }
    // The identifiers of the cached friends.
    virtual std::optional<std::vector<std::string>> friendIds() const { return std::nullopt; }

    // The error of a log-in the user abandoned: never shown.
    static HVError cancelledError();
    static bool isCancelledError(const std::optional<HVError>& error);
    static constexpr const char* cancelledErrorDomain = "com.HVSocialNetworkId.ErrorDomain";
    static constexpr const char* cancelledErrorDescription = "HVSocialNetworkIdAuthenticationCancelled";

private:
    // What the defaults hold under the key, read once per object: later changes made elsewhere are not seen.
    const fnd::Value& cached(std::optional<fnd::Value>& held, const std::string& key) const;
    void store(std::optional<fnd::Value>& held, const std::string& key, fnd::Value value);

    mutable std::optional<fnd::Value> userInfo_;
    mutable std::optional<fnd::Value> friends_;
};
