// Pages for the web view's engine: a page that builds its text by script, one that asks by its dialogs, a
// form that posts, a page with an application link, the vote's page and its form, and a video player's embed
// page in place of the outside video service, which plays the video set here or the events' own video of
// the embedded identifier ("/embed/fair" plays an event folder's "fair.webm").
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace eventserver {

struct RecordedRequest;

class WebPagesAPI {
public:
    // The vote's pages ("confi/index" among the version-3 server's web view pages, "{server}/webview/..."),
    // which take the vote's form.
    static constexpr const char* confiPath = "/webview/confi/";

    // "/web/...", the vote's pages and the player's "/embed/<id>".
    static bool serves(const std::string& path);
    // The answer and its content type.
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& path, std::string& type);

    // The bytes of the embed pages' video (WebM), whatever their identifier.
    void setVideo(std::string webm);
    // Where the videos of the identifiers are found when none was set: the events' files (identifiers are
    // checked to be plain names before the finder is asked).
    void setVideoFinder(std::function<std::optional<std::string>(const std::string& file)> finder);

private:
    std::mutex mutex_;
    std::string video_;
    std::function<std::optional<std::string>(const std::string& file)> finder_;
};

} // namespace eventserver
