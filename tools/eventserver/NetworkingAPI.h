// The stand-in's networking routes: the networking home's counters ("api/data/countntwg"), the server's
// networking pages ("/webview/networking/<type>") and a badge service of the "techevent" kind
// ("/badge/techevent"). Requests are recorded with the others, so tests read their method, query and form
// there.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace eventserver {

struct RecordedRequest;

class NetworkingAPI {
public:
    static constexpr const char* badgePath = "/badge/techevent";

    // "/webview/networking/..." and the badge service.
    static bool serves(const std::string& path);

    // The answer of "data/countntwg" (a JSON object of entry types and numbers by default).
    void setCounters(std::string body);
    AttendeeAnswer counters() const;

    // A badge the service knows: its six fields, written into the answer as they are (already escaped).
    void addBadge(const std::string& number, std::string fields);
    // Adds the badges of an accounts file (its "badges" answers that are profiles: "tsu_ebadge",
    // "tsu_lastname", "tsu_firstname", "tsu_org", "tsu_email", "tsu_tel").
    void seed(const std::string& accountsJSON);
    // Every lookup answers this body (nothing: the badges it knows, "NOTEXIST" for others).
    void setBadgeAnswer(std::optional<std::string> body);

    // The answer to a web page or a badge lookup; `path` is decoded.
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& path) const;

    // A "techevent" answer holding the text in its "string" element.
    static std::string techEventAnswer(const std::string& text);

private:
    AttendeeAnswer lookUp(const RecordedRequest& request) const;

    mutable std::mutex mutex_;
    std::string counters_ = R"({"whothere":12,"msge":3,"whogo":48})";
    std::map<std::string, std::string> badges_;
    std::optional<std::string> badgeAnswer_;
};

} // namespace eventserver
