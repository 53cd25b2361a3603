/*
 * Answers networking pages and badge lookups from a small table that tests or an accounts file
 * fill in. Badge fields are escaped when they are seeded, not when they are sent, so a lookup only
 * wraps the stored text in XML. The counters, the badges and the fixed badge answer share one
 * mutex, which each public method that touches them takes, directly or through another.
 */
#include "tools/eventserver/NetworkingAPI.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Value.h"
#include "tools/eventserver/EventServer.h"

namespace eventserver {

namespace {

constexpr const char* webPrefix = "/webview/networking/";

} // namespace

bool NetworkingAPI::serves(const std::string& path) {
    return path.rfind(webPrefix, 0) == 0 || path == badgePath;
}

void NetworkingAPI::setCounters(std::string body) {
    std::lock_guard lock(mutex_);
    counters_ = std::move(body);
}

AttendeeAnswer NetworkingAPI::counters() const {
    std::lock_guard lock(mutex_);
    return {200, counters_};
}

void NetworkingAPI::addBadge(const std::string& number, std::string fields) {
    std::lock_guard lock(mutex_);
    badges_[number] = std::move(fields);
}

// Takes no lock itself, since addBadge locks for each badge and the mutex can't be taken twice by
// one thread.
void NetworkingAPI::seed(const std::string& accountsJSON) {
    fnd::Value root = fnd::parseJSON(accountsJSON, nullptr);
    const fnd::Value& badges = root["badges"];
    for (std::size_t i = 0; badges.isArray() && i < badges.size(); ++i) {
        const fnd::Value& profile = badges[i]["answer"];
        if (!profile.isDictionary() || !profile["tsu_ebadge"].isText())
            continue;
        std::string fields;
        for (const char* key :
             {"tsu_ebadge", "tsu_lastname", "tsu_firstname", "tsu_org", "tsu_email", "tsu_tel"}) {
            // The test on the key keeps the field count right when the badge number is an empty
            // string: the second field still gets its separator. Number "7", last name "Doe" and
            // nulls after them give "7;Doe;;;;".
            if (!fields.empty() || std::string_view(key) != "tsu_ebadge")
                fields += ';';
            fields += markupEscape(profile[key].isNull() ? std::string() : profile[key].stringValue());
        }
        // The key is the raw number, while the first field holds the escaped one, because lookups
        // compare it with decoded request values.
        addBadge(std::string(profile["tsu_ebadge"].asText()), fields);
    }
}

void NetworkingAPI::setBadgeAnswer(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    badgeAnswer_ = std::move(body);
}

std::string NetworkingAPI::techEventAnswer(const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<string xmlns=\"http://techevent.example/\">" + text +
           "</string>\n";
}

AttendeeAnswer NetworkingAPI::handle(const RecordedRequest& request, const std::string& path) const {
    if (path == badgePath)
        return lookUp(request);
    // Needs a path that serves() accepted: substr throws when the path is shorter than the prefix.
    const std::string type = markupEscape(path.substr(std::string(webPrefix).size()));
    return {200, "<html><head><title>" + type + "</title></head><body><h1>" + type +
                     "</h1><p>The attendees of the event.</p></body></html>"};
}

AttendeeAnswer NetworkingAPI::lookUp(const RecordedRequest& request) const {
    std::lock_guard lock(mutex_);
    // A fixed answer goes out as it is, without the XML wrapping, and wins even over a known
    // badge.
    if (badgeAnswer_)
        return {200, *badgeAnswer_};
    // The number is whichever value, of the query or the form, names a badge it knows.
    for (const auto& values : {request.queryValues(), request.formValues()})
        for (const auto& [key, value] : values)
            if (auto found = badges_.find(value); found != badges_.end())
                return {200, techEventAnswer(found->second)};
    return {200, techEventAnswer("NOTEXIST")};
}

} // namespace eventserver
