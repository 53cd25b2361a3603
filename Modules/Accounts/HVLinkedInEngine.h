// The LinkedIn client: the three-legged log-in (its authorisation page on the web host, its answer a page
// of that host whose path ends in "success"), the member's profile and connections, and shares posted as
// an XML document. Its hosts and consumer credentials come from the settings.
#pragma once

#include "Modules/Accounts/HVOAuthClient.h"

#include <optional>
#include <string>

class HVLinkedInEngine : public HVOAuthClient {
public:
    static std::shared_ptr<HVLinkedInEngine> make();
    HVLinkedInEngine(std::string apiHost, std::string webHost, std::string consumerKey,
                     std::string consumerSecret);

    // Posts the text as a share visible to the member's connections, logged in or not (callers log in
    // first); nothing is sent when the document cannot be written.
    void sendShare(const std::string& text, Completion completion);
    void getUserInfoWithCompletionBlock(JSONCompletion completion) override;
    void getFriendsWithCompletionBlock(JSONCompletion completion) override;

    // The share document of a text; nothing when the writer fails.
    static std::optional<std::string> shareDocument(const std::string& text);

    static constexpr const char* profilePath = "v1/people/~:(first-name,last-name,picture-url,email-address,"
                                               "phone-numbers,main-address,member-url-resources,positions)";

protected:
    std::string authorizeURLString() const override;
    CallbackKind callbackKind(const std::string& url) const override;

private:
    std::string webHost_;
};
