/*
 * Logs the visitor in through an HVFacebookSession and turns Graph answers into the stored profile
 * and friends that the getters read. Reading the profile or the friends logs in first when the
 * session is not open, then calls itself again; posting goes straight to the Graph. Graph requests
 * pass through startRequest, which holds one connection at a time in connection_. Their callbacks
 * check a weak pointer before touching this object, so the object must be owned by a shared_ptr.
 * Logging out clears the token, the profile and the cached name together.
 */
#include "Modules/Accounts/HVFacebookId.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVRequest.h"

namespace {

// Reads the configuration afresh on each call, so a session or connection made later picks up
// changed settings. Without a configuration the settings are default-constructed.
HVSocialNetworkSettings settings() {
    auto config = HVRequestEnvironment::current().config();
    return config ? config->socialNetworks() : HVSocialNetworkSettings();
}

} // namespace

const std::vector<std::string>& HVFacebookId::permissions() {
    static const std::vector<std::string> list = {"user_about_me", "publish_stream", "publish_actions",
                                                  "user_location", "user_website",   "email"};
    return list;
}

// The application id and dialog host are fixed in the session when it is made; a later change of
// configuration reaches only the next session.
std::shared_ptr<HVFacebookSession> HVFacebookId::makeSession() {
    HVSocialNetworkSettings current = settings();
    return std::make_shared<HVFacebookSession>(current.facebookAppId, permissions(), current.facebookWebHost);
}

HVFacebookId::HVFacebookId() : session_(makeSession()) {}

// Cancelling marks the connection as well as stopping its operations, so no Graph handler runs
// once this object is gone, even if something else still holds the connection.
HVFacebookId::~HVFacebookId() {
    if (connection_)
        connection_->cancel();
}

void HVFacebookId::loginWithCompletionHandler(CompletionHandler handler) {
    // An open session answers at once, before this call returns, and shows no dialog.
    if (session_->isOpen()) {
        if (handler)
            handler(std::nullopt);
        return;
    }
    // A session that was closed or whose log-in failed is replaced by a new one. The other states
    // are kept: Created still needs the dialog, and CreatedTokenLoaded opens from its cached token
    // without one.
    const auto state = session_->state();
    if (state != HVFacebookSessionState::Created && state != HVFacebookSessionState::CreatedTokenLoaded &&
        state != HVFacebookSessionState::Opening)
        session_ = makeSession();
    session_->openWithCompletionHandler(
        [handler](HVFacebookSession&, HVFacebookSessionState, std::optional<HVError> error) {
            // The session's own cancellation error is exchanged for cancelledError(), so callers
            // need not know the session's error domain. Other errors pass through unchanged.
            if (HVFacebookSession::isLoginCancelled(error))
                error = cancelledError();
            if (handler)
                handler(std::move(error));
        });
}

void HVFacebookId::logoutWithCompletionHandler(CompletionHandler handler) {
    // The session forgets its token first, then the data read with it goes. The cached name must
    // be reset too, because userName() would otherwise give the earlier visitor's name after the
    // next log-in.
    session_->closeAndClearTokenInformation();
    setUserInfo({});
    userName_.reset();
    if (handler)
        handler(std::nullopt);
}

bool HVFacebookId::isLogged() const {
    return session_->isOpen();
}

void HVFacebookId::startRequest(HVGraphRequest request, HVGraphRequestConnection::Handler handler) {
    // The connection being replaced never calls its handler, so the caller of the earlier request
    // hears nothing more about it.
    if (connection_)
        connection_->cancel();
    // A connection cannot be used again after cancel(), since its cancelled flag is never lowered;
    // hence a new one for each request.
    connection_ = std::make_shared<HVGraphRequestConnection>(settings().facebookGraphHost);
    connection_->addRequest(std::move(request), std::move(handler));
    connection_->start();
}

void HVFacebookId::getUserInfoWithCompletionHandler(UserInfoHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    if (!isLogged()) {
        // The session is already open when this handler runs without an error, so the second call
        // goes on to the request instead of logging in again. After a failed log-in the handler
        // gets an empty profile and the error.
        loginWithCompletionHandler([weak, handler](std::optional<HVError> error) {
            auto self = weak.lock();
            if (self && !error)
                self->getUserInfoWithCompletionHandler(handler);
            else if (handler)
                handler({}, error);
        });
        return;
    }
    // The raw this is used only after weak.lock() succeeds; the weak pointer is what tells whether
    // the object still exists.
    startRequest({session_, "me", {{"fields", profileFields}}, "GET", nullptr},
                 [weak, this, handler](HVGraphRequestConnection&, const fnd::Value& result,
                                       std::optional<HVError> error) {
                     if (weak.lock()) {
                         connection_.reset();
                         // A failed request has no result, and so clears the stored profile.
                         setUserInfo(result);
                     }
                     // The caller receives the profile as stored here, or the bare Graph result if
                     // this object has gone in the meantime.
                     if (handler)
                         handler(weak.lock() ? userInfo() : result, std::move(error));
                 });
}

void HVFacebookId::getFriendsWithCompletionHandler(CompletionHandler handler) {
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    if (!isLogged()) {
        loginWithCompletionHandler([weak, handler](std::optional<HVError> error) {
            auto self = weak.lock();
            if (self && !error)
                self->getFriendsWithCompletionHandler(handler);
            else if (handler)
                handler(error);
        });
        return;
    }
    // Logged in as for the profile, but a result that is not a dictionary, as after a failure,
    // leaves the earlier friends in place.
    startRequest({session_, "me/friends", {}, "GET", nullptr},
                 [weak, this, handler](HVGraphRequestConnection&, const fnd::Value& result,
                                       std::optional<HVError> error) {
                     if (weak.lock()) {
                         connection_.reset();
                         if (result.isDictionary())
                             setFriends(result);
                     }
                     if (handler)
                         handler(std::move(error));
                 });
}

void HVFacebookId::sendMessage(const std::string& text, gfx::ImagePtr image, CompletionHandler handler) {
    // The explicit optional selects the other overload; passing the plain string would call this
    // same method without end.
    sendMessage(std::optional<std::string>(text), std::move(image), std::move(handler));
}

void HVFacebookId::sendMessage(const std::optional<std::string>& text, gfx::ImagePtr image,
                               CompletionHandler handler) {
    // With an image the post goes to the photos path and carries the picture, without one to the
    // feed. No log-in is started here: a session without a token sends the request without an
    // authorization header.
    HVGraphRequest request{session_, image ? "me/photos" : "me/feed", {}, "POST", image};
    if (text)
        request.parameters["message"] = *text;
    std::weak_ptr<HVSocialNetworkId> weak = weak_from_this();
    startRequest(std::move(request), [weak, this, handler](HVGraphRequestConnection&, const fnd::Value&,
                                                           std::optional<HVError> error) {
        if (weak.lock())
            connection_.reset();
        if (handler)
            handler(std::move(error));
    });
}

std::optional<std::string> HVFacebookId::userName() const {
    const fnd::Value& info = userInfo();
    if (info.isNull())
        return std::nullopt;
    // Built on the first call and kept until log-out. First name "Ada" and last name "Byron" give
    // "Ada Byron"; a last name alone gets no leading space. A profile with neither gives an empty
    // string, while no profile gives nullopt.
    if (!userName_) {
        std::string name;
        for (const char* key : {"first_name", "last_name"})
            if (info[key].isText())
                name += (name.empty() ? "" : " ") + info[key].stringValue();
        userName_ = name;
    }
    return userName_;
}

fnd::Value HVFacebookId::standardizedUserInfo() const {
    const fnd::Value& info = userInfo();
    if (info.isNull())
        return {};
    fnd::Value standardized = fnd::Value::dictionary();
    // Fields that are missing or not text are left out, so a reader must expect absent keys rather
    // than empty values.
    for (const char* key : {"id", "first_name", "last_name", "gender", "email", "website"})
        if (info[key].isText())
            standardized.set(key, info[key].stringValue());
    if (info["location"]["name"].isText())
        standardized.set("address", info["location"]["name"].stringValue());
    // The Graph nests the picture's address as picture, data, url; it is flattened to a single
    // text here, and each level is checked before the next is read.
    const fnd::Value& picture = info["picture"];
    if (picture.isDictionary() && picture["data"].isDictionary() && picture["data"]["url"].isText())
        standardized.set("picture", picture["data"]["url"].stringValue());
    return standardized;
}

std::optional<std::vector<std::string>> HVFacebookId::friendIds() const {
    // No friends list gives nullopt, while a list without entries gives an empty vector. Entries
    // without a text id are skipped, so the result can be shorter than the list.
    const fnd::Value& data = friends()["data"];
    if (!data.isArray())
        return std::nullopt;
    std::vector<std::string> ids;
    for (const fnd::Value& friendEntry : data.asArray())
        if (friendEntry["id"].isText())
            ids.push_back(friendEntry["id"].stringValue());
    return ids;
}
