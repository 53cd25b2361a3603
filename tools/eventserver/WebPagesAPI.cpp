/*
 * Turns a request's path into a small HTML page or video bytes through a chain of tests, where the
 * first match returns. Some pages lead to others: the form posts back to its own path, and the
 * embed page loads its video from "/web/video/" and reports to "/web/playing/". The set video and
 * the finder are the only state, guarded by the mutex; the other answers come from the request
 * alone.
 */
#include "tools/eventserver/WebPagesAPI.h"
#include "tools/eventserver/EventServer.h"

#include <algorithm>
#include <cctype>

namespace eventserver {

namespace {

// Both arguments enter the markup as they are, so request text must be escaped or checked first,
// as markupEscape and isPlainName do for the callers below.
std::string webPage(const std::string& title, const std::string& body) {
    return "<html><head><meta name=\"viewport\" content=\"width=device-width\"><title>" + title +
           "</title></head><body style=\"font:18px 'DejaVu Sans';margin:12px;background:#fff;color:#000\">" +
           body + "</body></html>";
}

// An identifier of the player's addresses that names a file of its own: letters, digits, "-" and "_".
bool isPlainName(const std::string& name) {
    // The parameter is unsigned because std::isalnum is undefined for negative values other than
    // EOF. "fair" passes; "../x" and the empty name do not.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

} // namespace

bool WebPagesAPI::serves(const std::string& path) {
    // rfind from position 0 can match only at the start, so these are prefix tests. A path taken
    // here may still get a 404 from handle, such as "/web/other".
    return path.rfind("/web/", 0) == 0 || path.rfind("/embed/", 0) == 0 || path.rfind(confiPath, 0) == 0;
}

void WebPagesAPI::setVideo(std::string webm) {
    std::lock_guard lock(mutex_);
    // An empty string clears the set video, and handle then turns to the finder.
    video_ = std::move(webm);
}

void WebPagesAPI::setVideoFinder(std::function<std::optional<std::string>(const std::string& file)> finder) {
    std::lock_guard lock(mutex_);
    finder_ = std::move(finder);
}

AttendeeAnswer WebPagesAPI::handle(const RecordedRequest& request, const std::string& path,
                                   std::string& type) {
    // Set before the branches so that every return has a type; the two video answers replace it.
    type = "text/html";
    // The sentence, ending in 42, stands nowhere in the source, so seeing it shows that the script
    // ran.
    if (path == "/web/script")
        return {200, webPage("Script",
                             "<p id=\"built\"></p><script>document.getElementById('built').textContent = "
                             "['Built', 'by', 'the', 'page', 'script'].join(' ') + ' ' + (6 * 7);"
                             "</script>")};
    if (path == "/web/dialogs")
        return {200, webPage("Dialogs", "<p>Dialogs</p><script>alert('Welcome to the fair');"
                                        "var name = prompt('Your name?', 'nobody');"
                                        "document.title = 'answer:' + name;</script>")};
    // Must come before the test without a method, which would answer a post with the empty form.
    if (path == "/web/form" && request.method == "POST") {
        auto form = decodeForm(request.body);
        return {200, webPage("Sent", "<p>Thanks, " + markupEscape(form["name"]) + "</p>")};
    }
    if (path == "/web/form")
        return {200,
                webPage("Form",
                        "<form method=\"post\" action=\"/web/form\">"
                        "<input id=\"name\" name=\"name\" style=\"font-size:18px;width:280px;height:40px\" "
                        "autofocus>"
                        "<input type=\"submit\" value=\"Send\" style=\"font-size:18px;width:280px;"
                        "height:40px\"></form>")};
    if (path == "/web/link")
        return {200,
                webPage("Link", "<a href=\"sarvik-test://goToVote\" style=\"display:block;font-size:40px;"
                                "height:200px\">Vote now</a>")};
    const std::string videoPrefix = "/web/video/", videoSuffix = ".webm";
    // The size test demands an identifier of at least one character: "/web/video/.webm" has 11 + 5
    // = 16 characters, not more, and ends in the last 404.
    if (path.rfind(videoPrefix, 0) == 0 && path.size() > videoPrefix.size() + videoSuffix.size() &&
        path.compare(path.size() - videoSuffix.size(), videoSuffix.size(), videoSuffix) == 0) {
        std::string id =
            path.substr(videoPrefix.size(), path.size() - videoPrefix.size() - videoSuffix.size());
        std::unique_lock lock(mutex_);
        // The set video comes before the finder and ignores id, so even a name that isPlainName
        // refuses gets it.
        if (!video_.empty()) {
            type = "video/webm";
            return {200, video_};
        }
        // The finder is copied under the lock but called after it is released, so a slow file read
        // holds up no other request and a finder may itself call setVideo.
        auto finder = finder_;
        lock.unlock();
        // Calling an empty std::function would throw, hence the second test.
        if (isPlainName(id) && finder)
            if (auto found = finder(id + videoSuffix)) {
                type = "video/webm";
                return {200, std::move(*found)};
            }
        return {404, webPage("Not found", "<p>Not found</p>")};
    }
    // The relative action "vote" resolves against this page's address to "/webview/confi/vote",
    // the path tested next.
    if (path == std::string(confiPath) + "index")
        return {200,
                webPage("Vote", "<h3>Best stand of the fair</h3><form method=\"post\" action=\"vote\">"
                                "<p><label><input type=\"radio\" name=\"choice\" value=\"1\" checked> Stand A"
                                "</label></p><p><label><input type=\"radio\" name=\"choice\" value=\"2\"> "
                                "Stand B</label></p><input id=\"send\" type=\"submit\" value=\"Vote\" "
                                "style=\"font-size:18px;width:280px;height:40px\"></form>")};
    if (path == std::string(confiPath) + "vote" && request.method == "POST") {
        auto form = decodeForm(request.body);
        return {200, webPage("Voted", "<p>Thanks for your vote (" + markupEscape(form["choice"]) + ")</p>")};
    }
    // The initialiser runs for every path that gets this far, and substr throws when its start
    // lies past the end, so the start is capped: "/web/x" gives min(6, 7) = 6 and an empty id.
    if (std::string id = path.substr(std::min(path.size(), std::string("/embed/").size()));
        path.rfind("/embed/", 0) == 0 && isPlainName(id))
        // The player tells its state in the page's title, and that it plays to the server
        // ("/web/playing/<id>"), where a test sees it whichever page embeds the player.
        return {200,
                webPage("Player", "<video id=\"player\" src=\"/web/video/" + id +
                                      ".webm\" autoplay muted playsinline controls loop "
                                      "style=\"width:100%\" onplaying=\"if (document.title != 'playing') "
                                      "{ document.title = 'playing'; fetch('/web/playing/" +
                                      id + "'); }\" onerror=\"document.title = 'error'\"></video>")};
    // The player's fetch ignores the answer, so an empty body will do; the path carries the news.
    if (path.rfind("/web/playing/", 0) == 0)
        return {200, ""};
    return {404, webPage("Not found", "<p>Not found</p>")};
}

} // namespace eventserver
