// Stand-in for the organiser's servers: serves events over both API versions on 127.0.0.1 and records
// requests.
#pragma once

#include "tools/eventserver/AdsAPI.h"
#include "tools/eventserver/AgendaAPI.h"
#include "tools/eventserver/AttendeeAPI.h"
#include "tools/eventserver/NetworkingAPI.h"
#include "tools/eventserver/SocialAPI.h"
#include "tools/eventserver/SocialNetworksAPI.h"
#include "tools/eventserver/VisitAuthAPI.h"
#include "tools/eventserver/WebPagesAPI.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace eventserver {

// One request as it arrived, for tests to inspect.
struct RecordedRequest {
    std::string method;
    std::string path;  // without the query
    std::string query; // raw, still percent-escaped
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw bytes
    // It carried an "Idempotency-Key" the server had already taken a request with: answered as then, not
    // taken again.
    bool repeated = false;

    // First header of that name (compared without case), empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // Query pairs, decoded.
    std::map<std::string, std::string> queryValues() const;
    // Pairs of an url-encoded form body, decoded.
    std::map<std::string, std::string> formValues() const;
};

// The content of one published version of an event.
struct EventContent {
    std::string eventJSON;   // answer of "data/event" (version 3)
    std::string modulesJSON; // answer of "v…/events/<id>/full" (version 4)
    // Answer of "v…/events/<id>/full/<since>" per modules version; the full modules JSON otherwise.
    std::map<int64_t, std::string> modulesDeltas;
    // Body of the update file announced by "data/isupdated"; the event JSON when empty.
    std::string updateJSON;
    std::string message;   // "message" of the update-check replies
    std::string briefJSON; // entry of "data/events"; taken from the event JSON's "event"."data" when empty
    std::filesystem::path filesFolder; // served under "/files/<id>/"; empty: no files
    std::string adsJSON;               // answer of "data/advert" (version 3); empty: the event has no ads
    std::string socialJSON;            // likes and comments the social routes start with (SocialAPI::seed)
    std::string accountsJSON;          // badges and visit-service logins of "auth/login" (VisitAuthAPI::seed)
    std::string agendasJSON;           // agenda providers' accounts of "auth/login" (AgendaAPI::seed)
};

// What the server does instead of answering normally.
struct Fault {
    enum class Kind {
        Status,   // answer `status` with `body`
        Envelope, // answer 200 with `body` (for example {"error":"X"})
        Stall,    // send nothing until the fault is cleared or the server stops
        CutShort, // announce the whole body, send `cutAfter` bytes, then close the connection
        Drop,     // close the connection after the status line, without any body byte
        Garbage,  // answer 200 with bytes that are neither UTF-8 nor JSON
        Chunked,  // answer 200 with `body` in chunks, without announcing its length
        Trickle,  // answer 200, announcing `body`, and send it one byte every `intervalMilliseconds`
        Redirect, // answer `status` (302 when not a redirect status) with "Location: <body>"
        GzipBomb, // answer 200 with a gzip body of `cutAfter` zero bytes that is about a thousandth of that
        TakeThenStall, // take the request as usual, then hold its answer until the fault is cleared
    };
    Kind kind = Kind::Status;
    std::string pathPrefix; // applies to paths that begin with it; empty: every path
    int status = 500;
    std::string body{};
    size_t cutAfter = 0;
    int times = -1; // how many requests it applies to; -1: until cleared
    int intervalMilliseconds = 50;
};

struct Options {
    std::filesystem::path eventsFolder; // optional: holds "Event<id>" folders
    std::string apiKey3;                // accepted "Api-Key" of version-3 paths
    std::string apiKey4;                // accepted "Api-Key" of version-4 paths
    int64_t timestamp = 0;              // answer of "data/timestamp"; 0: the real clock
    int port = 0;                       // 0: any free port
    bool admin = false;                 // serve "/_admin/..." (recorded requests, faults, publishing)
    bool log = false;                   // one line per request on standard error (no query, no headers)
    std::string attendeeAuthorization;  // Base64 "user:password" of the attendee API's client
    // With both, the server speaks TLS (https) with this certificate and private key (PEM files).
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
    // A test's own run loop, woken with the main one whenever a request is recorded or an answer kept, for a
    // test that waits on that loop to see them (it must outlive the server).
    fnd::RunLoop* alsoWake = nullptr;
};

class EventServer {
public:
    explicit EventServer(Options options);
    ~EventServer();
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    // Loads the events folder (if any), binds 127.0.0.1 and serves on a thread of its own.
    bool start(std::string* error = nullptr);
    void stop();

    int port() const;
    std::string baseURL() const; // "http://127.0.0.1:<port>" ("https://" with TLS)

    // Publishes a new version of an event (the first publication adds it).
    void publish(int64_t eventId, EventContent content);
    // Reads an event folder ("Event" or "Event.json", "Modules" or "Modules.json", plain or bzip2, plus
    // files; the ads reply from "Ads.json" and the social start from "Social.json" and the log-in accounts from
    // "Accounts.json" and the agenda providers' accounts from "Agendas.json" when there are some).
    static std::optional<EventContent> loadEventFolder(const std::filesystem::path& folder,
                                                       std::string* error);
    // Loads every "Event<id>" folder of `folder`.
    bool loadEventsFolder(const std::filesystem::path& folder, std::string* error);

    std::vector<RecordedRequest> requests() const;
    // Requests whose path ends with `suffix`.
    std::vector<RecordedRequest> requests(const std::string& pathSuffix) const;
    void clearRequests();

    // How many answers it keeps for repeats of requests with an idempotency key.
    std::size_t keptAnswerCount() const;

    void addFault(Fault fault);
    void clearFaults(); // also releases stalled requests

    // The attendee API of version 4: its accounts, tokens and clock.
    AttendeeAPI& attendees();
    // The likes and comments of the social routes (behind the attendee API's tokens).
    SocialAPI& social();
    // The outside social networks (Twitter, LinkedIn, Facebook) and their log-in pages.
    SocialNetworksAPI& socialNetworks();
    // The badges and logins the version-3 "auth/login" knows.
    VisitAuthAPI& visitAuth();
    // The networking home's counters and pages, and the badge service.
    NetworkingAPI& networking();

    // The outside agenda providers that "auth/login" answers for their drivers.
    AgendaAPI& agendas();
    // The pages of the web view's engine and the video player's embed page.
    WebPagesAPI& webPages();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a new self-signed certificate for "127.0.0.1" (valid for a day) and its private key, as PEM files;
// a TLS client trusts the server by taking the certificate as its certificate authority.
bool makeSelfSignedCertificate(const std::filesystem::path& certificateFile,
                               const std::filesystem::path& privateKeyFile, std::string* error = nullptr);

// Decodes %XX escapes, and "+" as a space when `plusIsSpace`.
std::string percentDecode(const std::string& text, bool plusIsSpace);
// Reads "a=b&c=d" into decoded pairs; a later key replaces an earlier one.
std::map<std::string, std::string> decodeForm(const std::string& text);
// The text as a JSON string literal.
std::string jsonQuote(const std::string& text);
// The text with "&", "<", ">" and '"' escaped, for HTML and XML pages.
std::string markupEscape(const std::string& text);

} // namespace eventserver
