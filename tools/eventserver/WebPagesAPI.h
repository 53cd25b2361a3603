// Pages for the web view's engine: a page that builds its text by script, one that asks by its dialogs, a
// form that posts, a page with an application link, the vote's page and its form, and a video player's embed
// page with its short video in place of the outside video service.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <mutex>
#include <string>

namespace eventserver {

struct RecordedRequest;

class WebPagesAPI {
public:
    // The vote's pages ("confi/index" as the version-3 server's web view pages), which take the vote's form.
    static constexpr const char* confiPath = "/api/webview/confi/";

    // "/web/...", the vote's pages and the player's "/embed/<id>".
    static bool serves(const std::string& path);
    // The answer and its content type.
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& path, std::string& type);

    // The bytes of the embed page's video (WebM).
    void setVideo(std::string webm);

private:
    std::mutex mutex_;
    std::string video_;
};

} // namespace eventserver
