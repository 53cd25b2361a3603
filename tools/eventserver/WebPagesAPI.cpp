#include "tools/eventserver/WebPagesAPI.h"
#include "tools/eventserver/EventServer.h"

namespace eventserver {

namespace {

std::string webPage(const std::string& title, const std::string& body) {
    return "<html><head><meta name=\"viewport\" content=\"width=device-width\"><title>" + title +
           "</title></head><body style=\"font:18px 'DejaVu Sans';margin:12px;background:#fff;color:#000\">" +
           body + "</body></html>";
}

} // namespace

bool WebPagesAPI::serves(const std::string& path) {
    return path.rfind("/web/", 0) == 0 || path.rfind("/embed/", 0) == 0 || path.rfind(confiPath, 0) == 0;
}

void WebPagesAPI::setVideo(std::string webm) {
    std::lock_guard lock(mutex_);
    video_ = std::move(webm);
}

AttendeeAnswer WebPagesAPI::handle(const RecordedRequest& request, const std::string& path,
                                   std::string& type) {
    type = "text/html";
    if (path == "/web/script")
        return {200, webPage("Script",
                             "<p id=\"built\"></p><script>document.getElementById('built').textContent = "
                             "['Built', 'by', 'the', 'page', 'script'].join(' ') + ' ' + (6 * 7);"
                             "</script>")};
    if (path == "/web/dialogs")
        return {200, webPage("Dialogs", "<p>Dialogs</p><script>alert('Welcome to the fair');"
                                        "var name = prompt('Your name?', 'nobody');"
                                        "document.title = 'answer:' + name;</script>")};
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
    if (path == "/web/video.webm") {
        std::lock_guard lock(mutex_);
        type = "video/webm";
        return {video_.empty() ? 404 : 200, video_};
    }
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
    if (path.rfind("/embed/", 0) == 0)
        // The player tells its state in the page's title.
        return {200,
                webPage("Player",
                        "<video id=\"player\" src=\"/web/video.webm\" autoplay muted playsinline controls "
                        "loop style=\"width:100%\" "
                        "onplaying=\"document.title = 'playing'\" onerror=\"document.title = 'error'\">"
                        "</video>")};
    return {404, webPage("Not found", "<p>Not found</p>")};
}

} // namespace eventserver
