/*
 * Runs a loopback HTTP or HTTPS server that answers event requests from memory, records them and
 * can spoil its answers on demand. start() loads the events folder, binds a port and starts the
 * listening thread. Impl::handle() then sends admin calls aside, records the other requests,
 * applies a matching fault and picks a route by path. Events, recorded requests, faults and kept
 * answers share one mutex, which is released before the route objects are called. Held-back
 * answers sleep on one condition variable, woken by clearing the faults or by stop().
 */
#include "tools/eventserver/EventServer.h"
#include "Platform/Foundation/Markup.h"

#include "Platform/Foundation/RunLoop.h"
#include "tools/eventserver/LivePages.h"

#include <bzlib.h>
#include <httplib.h>
#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace eventserver {

namespace fs = std::filesystem;

namespace {

// Carries a multipart request's real Content-Type from the pre-routing handler in start() to
// handle(), which records it under its proper name again.
const char* const kHiddenContentType = "X-Eventserver-Content-Type";

// A gzip member holding `size` zero bytes, deflated at the highest level (about a thousandth of the size).
std::string gzipOfZeros(size_t size) {
    z_stream stream{};
    // 31: a window of 2^15 with the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // One block of 1 MiB is fed again and again, so a huge size needs no memory of that size.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        // New input is handed over once the last block is used up. For 2.5 MiB the blocks are 1, 1
        // and 0.5 MiB, and the third switches to Z_FINISH, after which no more is fed. A size of 0
        // finishes in the first pass.
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            const size_t chunk = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            stream.avail_in = static_cast<uInt>(chunk);
            left -= chunk;
            if (left == 0)
                flush = Z_FINISH;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        // Only the filled part of the buffer is taken. After Z_FINISH, space left in it means the
        // stream is complete; a full buffer may have more behind it, so the loop goes round again.
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

// Compares byte by byte. The casts matter: std::tolower is undefined for a negative char, which a
// byte above 0x7f may be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One pass into a new text: replacing in place would move the whole tail at every hit.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    // An empty pattern is found everywhere without moving on, so the loop below would never end.
    if (from.empty() || at == std::string::npos)
        return;
    std::string out;
    // Room for sixteen growing replacements is a guess that saves reallocations; more of them
    // still work.
    out.reserve(text.size() + (to.size() > from.size() ? (to.size() - from.size()) * 16 : 0));
    size_t done = 0;
    // The search runs on in the old text behind each hit, so inserted text is not searched: "aXb"
    // with X replaced by "XX" gives "aXXb" and stops.
    for (; at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done);
        out += to;
        done = at + from.size();
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

// The output keeps its old content when the file cannot be opened.
bool readFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// Shipped event files are bzip2 streams whatever their extension; plain JSON is taken as it is.
bool decompressIfNeeded(std::string& data) {
    // "BZh" opens a bzip2 stream. Anything else, an empty text included, passes unchanged as
    // success.
    if (data.size() < 3 || data.compare(0, 3, "BZh") != 0)
        return true;
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    std::string out;
    char buffer[65536];
    // The stream reads straight from data, so data must stay as it is until decompression has
    // ended.
    stream.next_in = data.data();
    stream.avail_in = static_cast<unsigned>(data.size());
    int result = BZ_OK;
    while (result == BZ_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = BZ2_bzDecompress(&stream);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Input is used up and the output still had room, so no further call can make progress.
        // Without this break a truncated file would return BZ_OK for ever; with it, the check
        // below reports failure.
        if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // truncated stream
    }
    BZ2_bzDecompressEnd(&stream);
    if (result != BZ_STREAM_END)
        return false;
    data = std::move(out);
    return true;
}

// Takes whole numbers as they are and cuts the fraction off others, so 3.7 gives 3. A version
// written as text gives nothing.
std::optional<int64_t> jsonInteger(simdjson::dom::element element) {
    int64_t value;
    if (element.get_int64().get(value) == simdjson::SUCCESS)
        return value;
    double real;
    if (element.get_double().get(real) == simdjson::SUCCESS)
        return static_cast<int64_t>(real);
    return std::nullopt;
}

// The extension is compared with its case, so ".PNG" is not found and falls back to the general
// binary type.
std::string contentTypeFor(const fs::path& path) {
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"}, {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"}, {".json", "application/json"}, {".pdf", "application/pdf"},
        {".mp4", "video/mp4"}, {".html", "text/html"},        {".txt", "text/plain"},
        {".webm", "video/webm"},
    };
    auto found = types.find(path.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Used for the admin listing; the requests() methods hand out the recorded values unmasked.
std::string redactedHeader(const std::string& name, const std::string& value) {
    if (equalsIgnoringCase(name, "Api-Key") || equalsIgnoringCase(name, "Authorization"))
        return "<redacted>";
    return value;
}

// The analytics service's collection address: "/xiti/<subdomain>/hit.xiti". Hits are recorded like every
// request and answered with no content.
bool isAnalyticsHit(const std::string& path) {
    // Built once, on the first call, because compiling a regex costs far more than matching one.
    static const std::regex hitPath("/xiti/[A-Za-z0-9.-]+/hit\\.xiti");
    return std::regex_match(path, hitPath);
}

void answerAnalyticsHit(httplib::Response& response) {
    response.status = 204;
}

} // namespace

std::string markupEscape(const std::string& text) {
    return fnd::markupEscape(text);
}

// Returns the text with its surrounding quotes, ready to be put into hand-built JSON.
std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned so that the bytes of a UTF-8 character stay above 0x20 and are copied
    // through; as signed chars they could be negative and be taken for control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Turns "a%41+b" into "aA b" with plusIsSpace, or "aA+b" without it. Paths are decoded without,
// forms and queries with it.
std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must exist and be hexadecimal; otherwise the percent sign is copied as an
        // ordinary character, so "50%" and "%zz" come out unchanged.
        if (c == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at the separators before decoding, so an escaped one stays inside its value:
// "a=1&b=x%26y&a=2" gives b as "x&y" and a as "2", the last of a repeated name winning.
std::map<std::string, std::string> decodeForm(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    // start may equal the size once, for an empty text or after a trailing "&"; that pair is empty
    // and skipped, and the next step passes the end.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            // Without "=", equals is npos and the substring is the whole pair, which becomes a
            // name with an empty value.
            std::string key = percentDecode(pair.substr(0, equals), true);
            std::string value =
                equals == std::string::npos ? "" : percentDecode(pair.substr(equals + 1), true);
            values[key] = value;
        }
        start = end + 1;
    }
    return values;
}

// Gives the first header of that name. A missing header and an empty one look the same here;
// hasHeader() tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& pair) { return equalsIgnoringCase(pair.first, name); });
}

std::map<std::string, std::string> RecordedRequest::queryValues() const {
    return decodeForm(query);
}

std::map<std::string, std::string> RecordedRequest::formValues() const {
    return decodeForm(body);
}

// What the server holds for one event id. The versions are those the update routes compare with,
// and publications counts how often the id was published, serving as the version when the JSON has
// none.
struct PublishedEvent {
    EventContent content;
    int64_t eventVersion = 0;
    int64_t modulesVersion = 0;
    int publications = 0;
};

// The server's state and routes. The mutex guards the events, the recorded requests, the faults,
// the kept answers, stopping and faultGeneration.
struct EventServer::Impl {
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Lets start() leave its wait when listening ends before the server ever counts as running.
    std::atomic<bool> listenEnded{false};
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    // Raised each time the faults are cleared. A held answer remembers the number it started with
    // and goes on once it differs, so it is released even if new faults were added before it woke.
    uint64_t faultGeneration = 0;
    bool stopping = false;
    std::map<int64_t, PublishedEvent> events;
    std::vector<RecordedRequest> recorded;
    std::vector<Fault> faults;
    // Answers given to requests that carried an idempotency key, by key: a repeat gets the same answer.
    struct KeptAnswer {
        int status = 200;
        std::string body, type;
    };
    std::map<std::string, KeptAnswer> keptAnswers;

    void wakeTestLoops() const {
        fnd::RunLoop::main().wakeUp();
        if (options.alsoWake)
            options.alsoWake->wakeUp();
    }

    AttendeeAPI attendees;
    // Built on attendees, which is therefore declared first: members are constructed in the order
    // of their declaration.
    SocialAPI social{attendees};
    VisitAuthAPI visitAuth;
    AgendaAPI agendas;
    SocialNetworksAPI socialNetworks;
    NetworkingAPI networking;
    WebPagesAPI webPages;

    explicit Impl(Options o) : options(std::move(o)) {
        attendees.setClientAuthorization(options.attendeeAuthorization);
        // The player's videos are the events' own files, the first event that has one.
        webPages.setVideoFinder([this](const std::string& name) -> std::optional<std::string> {
            std::vector<fs::path> folders;
            {
                // The folders are copied under the lock and the files read after it, so a large
                // video does not hold up other requests. The map is ordered by id, so the lowest
                // id comes first.
                std::lock_guard lock(mutex);
                for (const auto& [id, published] : events)
                    if (!published.content.filesFolder.empty())
                        folders.push_back(published.content.filesFolder);
            }
            std::string data;
            for (const auto& folder : folders)
                if (fs::is_regular_file(folder / name) && readFile(folder / name, data))
                    return data;
            return std::nullopt;
        });
    }

    std::string baseURL() const {
        // Must agree with what start() built, since this address is written into answers. Before a
        // port is bound it ends in 0.
        return std::string(server && server->is_valid() && !options.certificateFile.empty() ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port);
    }

    void handle(const httplib::Request& request, httplib::Response& response, const std::string& body);
    // Called with the server's lock held.
    bool applyFault(const std::string& path, httplib::Response& response, std::unique_lock<std::mutex>& lock);
    // When false, the 401 has already been written and the caller just returns.
    bool checkKey(const RecordedRequest& request, const std::string& expected, httplib::Response& response);
    void answerJSON(httplib::Response& response, std::string json, int64_t eventId);
    void handleAdmin(const RecordedRequest& request, httplib::Response& response);
    void publish(int64_t eventId, EventContent content);

    void v3Timestamp(httplib::Response& response);
    void liveWebPage(const std::string& kind, const RecordedRequest& request, httplib::Response& response);
    void v3Events(const RecordedRequest& request, httplib::Response& response);
    void v3Event(const RecordedRequest& request, httplib::Response& response);
    void v3IsUpdated(const RecordedRequest& request, httplib::Response& response);
    void v3Advert(const RecordedRequest& request, httplib::Response& response);
    void v4Full(int64_t eventId, std::optional<int64_t> since, httplib::Response& response);
    void v4IsUpdated(int64_t eventId, int64_t since, httplib::Response& response);
    void updateFile(int64_t eventId, httplib::Response& response);
    void file(int64_t eventId, const std::string& relative, httplib::Response& response);
};

EventServer::EventServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

EventServer::~EventServer() {
    stop();
}

int EventServer::port() const {
    return impl_->port;
}

std::string EventServer::baseURL() const {
    return impl_->baseURL();
}

// Loads the events before it opens a port, so a bad folder fails with nothing listening. On
// success it returns once the server accepts requests, or once listening has ended.
bool EventServer::start(std::string* error) {
    if (!impl_->options.eventsFolder.empty() && !loadEventsFolder(impl_->options.eventsFolder, error))
        return false;
    // TLS needs both files; with one of them missing from the options the server speaks plain
    // HTTP.
    if (!impl_->options.certificateFile.empty() && !impl_->options.privateKeyFile.empty())
        impl_->server = std::make_unique<httplib::SSLServer>(impl_->options.certificateFile.c_str(),
                                                             impl_->options.privateKeyFile.c_str());
    else
        impl_->server = std::make_unique<httplib::Server>();
    if (!impl_->server->is_valid()) {
        if (error)
            *error = "cannot read the certificate or its key";
        return false;
    }
    auto& server = *impl_->server;
    // For methods registered without a content reader: httplib has read the body, if there is one,
    // into the request.
    auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response, request.body);
    };
    // Bodies are read raw so that multipart layouts can be checked byte for byte.
    auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        std::string body;
        // The reader calls back with each piece as it arrives; returning true asks for the next
        // one.
        reader([&](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        impl_->handle(request, response, body);
    };
    // httplib parses multipart bodies into parts and keeps no raw bytes; hiding the type while it reads the
    // body keeps them. The request object is the server's own mutable one, handed over as const.
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // This runs before httplib looks at the body, which is what makes swapping the header
        // effective.
        auto& mutableRequest = const_cast<httplib::Request&>(request);
        if (mutableRequest.is_multipart_form_data()) {
            std::string type = mutableRequest.get_header_value("Content-Type");
            mutableRequest.headers.erase("Content-Type");
            mutableRequest.set_header(kHiddenContentType, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Each method takes all paths, so routing, recording and faults have a single place, handle().
    server.Get(".*", plain);
    server.Options(".*", plain);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    server.Delete(".*", withBody);
    // An idle connection keeps a worker for a second at most, so stopping does not wait long for
    // clients that stay connected.
    server.set_keep_alive_timeout(1);
    // Port 0 lets the system choose a free one, which is then read back for baseURL(). The
    // failures of both ways meet in the check below.
    if (impl_->options.port == 0) {
        impl_->port = server.bind_to_any_port("127.0.0.1");
    } else if (server.bind_to_port("127.0.0.1", impl_->options.port)) {
        impl_->port = impl_->options.port;
    } else {
        impl_->port = -1;
    }
    if (impl_->port <= 0) {
        if (error)
            *error = "cannot listen on 127.0.0.1";
        return false;
    }
    // Reset before the thread exists; set afterwards, it could wipe out the thread's own true and
    // leave the loop below waiting.
    impl_->listenEnded = false;
    impl_->thread = std::thread([this] {
        impl_->server->listen_after_bind();
        impl_->listenEnded = true;
    });
    // stop() only reaches a server that is already accepting.
    while (!impl_->server->is_running() && !impl_->listenEnded)
        std::this_thread::yield();
    return true;
}

void EventServer::stop() {
    // Covers a server that never started and one already stopped, so the destructor can call this
    // after an explicit stop().
    if (!impl_->thread.joinable())
        return;
    {
        // stopping changes under the mutex, so a waiter cannot test it, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Held answers must be let go before the join: they occupy the server's own threads, and
    // listening does not end while those are asleep.
    impl_->released.notify_all();
    impl_->server->stop();
    impl_->thread.join();
}

void EventServer::publish(int64_t eventId, EventContent content) {
    impl_->publish(eventId, std::move(content));
}

// Works out the versions and the brief from the JSON, seeds the route objects and then puts the
// event in place in one step under the lock. A text that does not parse is still published, with
// its version counted instead.
void EventServer::Impl::publish(int64_t eventId, EventContent content) {
    PublishedEvent published;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(content.eventJSON).get(root) == simdjson::SUCCESS) {
        simdjson::dom::element version;
        // The version is looked for directly under "event" first, then under its "data".
        if (root.at_pointer("/event/version").get(version) == simdjson::SUCCESS ||
            root.at_pointer("/event/data/version").get(version) == simdjson::SUCCESS)
            published.eventVersion = jsonInteger(version).value_or(0);
        // Without a brief of its own, the event is listed by its "data" object. An event that has
        // neither is listed by v3Events() with its id alone.
        simdjson::dom::element data;
        if (content.briefJSON.empty() && root.at_pointer("/event/data").get(data) == simdjson::SUCCESS &&
            data.is_object())
            content.briefJSON = simdjson::minify(data);
    }
    // Parsing again reuses the parser's memory, so no element of the event document may be used
    // from here on; what was needed has been copied.
    if (parser.parse(content.modulesJSON).get(root) == simdjson::SUCCESS) {
        simdjson::dom::element version;
        if (root["version"].get(version) == simdjson::SUCCESS)
            published.modulesVersion = jsonInteger(version).value_or(0);
    }
    // The social routes serve every event's entities; a file that does not read is left out.
    if (!content.socialJSON.empty())
        social.seed(content.socialJSON);
    if (!content.accountsJSON.empty())
        visitAuth.seed(content.accountsJSON);
    // ---- networking: the badge service knows the badges of the visit service's profiles
    if (!content.accountsJSON.empty())
        networking.seed(content.accountsJSON);
    if (!content.agendasJSON.empty())
        agendas.seed(content.agendasJSON);
    // Parsing and seeding are done by now, so other requests wait just for the exchange below.
    std::lock_guard lock(mutex);
    // The first publication of an id creates an empty slot, whose count of 0 becomes 1 below.
    auto& slot = events[eventId];
    // Read from the old slot before it is overwritten. An event without version numbers thus has
    // version 1, then 2 when published again, and clients holding 1 are offered the update.
    published.publications = slot.publications + 1;
    // Without version numbers in the JSON, each publication counts as a new version.
    if (published.eventVersion == 0)
        published.eventVersion = published.publications;
    if (published.modulesVersion == 0)
        published.modulesVersion = published.publications;
    published.content = std::move(content);
    slot = std::move(published);
}

std::optional<EventContent> EventServer::loadEventFolder(const fs::path& folder, std::string* error) {
    // Reads one optional file: a missing one is a success that leaves the text empty, and false
    // means a file was there but could not be read or unpacked.
    auto readJSON = [&](const char* name, std::string& out) {
        // The name with ".json" is preferred, and the bare name is tried only when that file does
        // not exist.
        for (std::string candidate : {std::string(name) + ".json", std::string(name)}) {
            if (!fs::is_regular_file(folder / candidate))
                continue;
            if (!readFile(folder / candidate, out) || !decompressIfNeeded(out)) {
                if (error)
                    *error = "cannot read " + (folder / candidate).string();
                return false;
            }
            return true;
        }
        return true;
    };
    EventContent content;
    if (!readJSON("Event", content.eventJSON) || !readJSON("Modules", content.modulesJSON) ||
        !readJSON("Ads", content.adsJSON) || !readJSON("Social", content.socialJSON) ||
        !readJSON("Accounts", content.accountsJSON) || !readJSON("Agendas", content.agendasJSON))
        return std::nullopt;
    // Either of the two is enough to publish; the other routes then answer from empty texts.
    if (content.eventJSON.empty() && content.modulesJSON.empty()) {
        if (error)
            *error = folder.string() + " holds no Event or Modules JSON";
        return std::nullopt;
    }
    // The result is ignored on purpose of the fallback: with no brief here, publish() takes one
    // from the event JSON.
    readFile(folder / "Brief.json", content.briefJSON);
    content.filesFolder = folder;
    return content;
}

// Publishes each subfolder named "Event" and a number. It stops at the first folder that fails,
// with those read before it already published; the order is the file system's.
bool EventServer::loadEventsFolder(const fs::path& folder, std::string* error) {
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) {
        if (error)
            *error = "cannot read " + folder.string();
        return false;
    }
    // The whole name must match: "Event12" publishes event 12, while "Event12b" and "MyEvent12"
    // are passed over.
    static const std::regex eventFolder("Event([0-9]+)");
    for (const auto& entry : entries) {
        std::smatch match;
        std::string name = entry.path().filename().string();
        if (!entry.is_directory() || !std::regex_match(name, match, eventFolder))
            continue;
        auto content = loadEventFolder(entry.path(), error);
        if (!content)
            return false;
        publish(std::stoll(match[1]), std::move(*content));
    }
    return true;
}

// A copy, so the caller can walk through it while the server goes on recording.
std::vector<RecordedRequest> EventServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::vector<RecordedRequest> EventServer::requests(const std::string& pathSuffix) const {
    std::vector<RecordedRequest> matching;
    // The length is checked first because the subtraction is unsigned and would wrap for a shorter
    // path. "data/event" finds "/api/data/event" but not "/api/data/events".
    for (auto& request : requests())
        if (request.path.size() >= pathSuffix.size() &&
            request.path.compare(request.path.size() - pathSuffix.size(), pathSuffix.size(), pathSuffix) == 0)
            matching.push_back(request);
    return matching;
}

void EventServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

AttendeeAPI& EventServer::attendees() {
    return impl_->attendees;
}

SocialAPI& EventServer::social() {
    return impl_->social;
}

SocialNetworksAPI& EventServer::socialNetworks() {
    return impl_->socialNetworks;
}

VisitAuthAPI& EventServer::visitAuth() {
    return impl_->visitAuth;
}

NetworkingAPI& EventServer::networking() {
    return impl_->networking;
}

AgendaAPI& EventServer::agendas() {
    return impl_->agendas;
}

WebPagesAPI& EventServer::webPages() {
    return impl_->webPages;
}

std::size_t EventServer::keptAnswerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->keptAnswers.size();
}

// Faults are tried in the order they were added, so an earlier one with a matching prefix hides a
// later one until it is used up.
void EventServer::addFault(Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(std::move(fault));
}

void EventServer::clearFaults() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->faults.clear();
        // Clearing the list affects requests to come; it is this change of number that frees the
        // answers already held back.
        ++impl_->faultGeneration;
    }
    impl_->released.notify_all();
}

// ---- request handling ----

void EventServer::Impl::handle(const httplib::Request& httpRequest, httplib::Response& response,
                               const std::string& body) {
    RecordedRequest request;
    request.method = httpRequest.method;
    // Splits the raw target, so the recorded path and query keep the escapes the client sent.
    // Without a "?" the path is the whole target.
    size_t question = httpRequest.target.find('?');
    request.path = httpRequest.target.substr(0, question);
    request.query = question == std::string::npos ? "" : httpRequest.target.substr(question + 1);
    // httplib adds the four address entries to the headers itself. They are left out so that the
    // record shows what the client sent.
    for (const auto& [name, value] : httpRequest.headers)
        if (name == kHiddenContentType)
            request.headers.emplace_back("Content-Type", value);
        else if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                 name != "LOCAL_PORT")
            request.headers.emplace_back(name, value);
    request.body = body;
    // Faults and routes below match this decoded path, in which "+" stays a plus.
    const std::string path = percentDecode(request.path, false);
    bool stallAfterTaking = false;
    uint64_t stallGeneration = 0;

    // Admin calls come before the log, the record and the faults, so a fault on every path cannot
    // block the call that clears it, and tests do not find them among the app's requests.
    if (options.admin && path.rfind("/_admin/", 0) == 0) {
        handleAdmin(request, response);
        return;
    }
    if (options.log)
        std::fprintf(stderr, "eventserver: %s %s\n", request.method.c_str(), request.path.c_str());
    {
        // A request is recorded and meets the faults in one step, so a test that saw it recorded and then
        // clears the faults releases it rather than racing it.
        std::unique_lock lock(mutex);
        const std::string key = request.header("Idempotency-Key");
        auto kept = key.empty() ? keptAnswers.end() : keptAnswers.find(key);
        // Set before the request is copied into the record, so the copy shows the repeat too.
        request.repeated = kept != keptAnswers.end();
        recorded.push_back(request);
        // A test in this process may be waiting on its loop to see the request: nothing of its own wakes the
        // loop while the answer is held back.
        wakeTestLoops();
        // A repeat is neither carried out again nor met by a fault; it gets the stored status,
        // body and type.
        if (kept != keptAnswers.end()) {
            response.status = kept->second.status;
            response.set_content(kept->second.body, kept->second.type.c_str());
            return;
        }
        // This kind is looked for ahead of the others, even those added earlier, because it does
        // not replace the answer: the request is carried out below and its answer is held back
        // afterwards.
        auto late = std::find_if(faults.begin(), faults.end(), [&](const Fault& fault) {
            return fault.kind == Fault::Kind::TakeThenStall && path.rfind(fault.pathPrefix, 0) == 0;
        });
        if (late != faults.end()) {
            stallAfterTaking = true;
            stallGeneration = faultGeneration;
            // A count of 2 serves two requests and the fault goes with the second. A count of 0 or
            // less is never lowered, so the fault stays until cleared.
            if (late->times > 0 && --late->times == 0)
                faults.erase(late);
        } else if (applyFault(path, response, lock)) {
            return;
        }
    }
    // A request taken successfully with an idempotency key keeps its answer for a repeat.
    struct KeepAnswer {
        Impl& impl;
        const RecordedRequest& request;
        httplib::Response& response;
        const bool& stall;
        const uint64_t& generation;
        // Runs on each return from the routing below, which saves a call in every branch. It takes
        // the mutex itself, so it is declared after the block that held it, and no route may leave
        // with the lock still held beyond it.
        ~KeepAnswer() {
            const std::string key = request.header("Idempotency-Key");
            // A status left unset is httplib's 200.
            const int status = response.status < 0 ? 200 : response.status;
            std::unique_lock lock(impl.mutex);
            // Failures are not kept, so a client that repeats a refused request under the same key
            // has it carried out for real.
            if (!key.empty() && status >= 200 && status <= 299) {
                impl.keptAnswers[key] = {status, response.body, response.get_header_value("Content-Type")};
                impl.wakeTestLoops();
            }
            // The answer is stored before the wait. A client that gives up and repeats with its
            // key is therefore answered at once, while this thread sleeps with the mutex released.
            if (stall)
                impl.released.wait(lock, [&] { return impl.stopping || impl.faultGeneration != generation; });
        }
    } keepAnswer{*this, request, response, stallAfterTaking, stallGeneration};

    std::smatch match;
    // The version part may be anything without a slash, and the last number is optional:
    // "/v4/events/12/full/3" gives 12 and 3, "/v4/events/12/full" just 12.
    static const std::regex v4FullPath("/v[^/]+/events/([0-9]+)/full(?:/([0-9]+))?");
    static const std::regex v4IsUpdatedPath("/v[^/]+/events/([0-9]+)/isupdated/([0-9]+)");
    static const std::regex v4Any("/v[^/]+/(.*)");
    static const std::regex updates("/updates/([0-9]+)/[0-9]+\\.json");
    static const std::regex filesPath("/files/([0-9]+)/(.+)");

    // The branches are tried from the top, and a later one accepts any path of the v4Any form. A
    // new route of that form has to stand above it, or it would be answered with a plain success.
    if (SocialNetworksAPI::serves(path)) {
        AttendeeAnswer answer = socialNetworks.handle(request, path, baseURL());
        response.status = answer.status;
        // The type is read off the start of the body. "<html" has to be tested before "<", which
        // would call a page XML.
        const char* type = answer.body.rfind("<html", 0) == 0 ? "text/html"
                           : answer.body.rfind("{", 0) == 0   ? "application/json"
                           : answer.body.rfind("<", 0) == 0   ? "text/xml"
                                                              : "text/plain";
        response.set_content(answer.body, type);
    } else if (WebPagesAPI::serves(path)) {
        // ---- the web engine's pages and the video player
        std::string type;
        AttendeeAnswer answer = webPages.handle(request, path, type);
        response.status = answer.status;
        response.set_content(answer.body, type);
    } else if (NetworkingAPI::serves(path)) {
        // ---- networking: the server's pages and the badge service
        AttendeeAnswer answer = networking.handle(request, path);
        response.status = answer.status;
        response.set_content(answer.body, path == NetworkingAPI::badgePath ? "text/xml" : "text/html");
    } else if (path.rfind("/webview/live/", 0) == 0) {
        // The live pages are shown by a web view, which sends no key.
        liveWebPage(path.substr(14), request, response);

    } else if (path.rfind("/api/", 0) == 0) {
        // One check guards all the routes under this prefix, unknown ones included, so a wrong key
        // gets 401 rather than 404.
        if (!checkKey(request, options.apiKey3, response))
            return;
        // Drops the five characters of "/api/".
        std::string route = path.substr(5);
        if (route == "data/timestamp")
            v3Timestamp(response);
        else if (route == "data/events")
            v3Events(request, response);
        else if (route == "data/event")
            v3Event(request, response);
        else if (route == "data/isupdated")
            v3IsUpdated(request, response);
        else if (route == "data/advert")
            v3Advert(request, response);
        else if (route == "data/countntwg") {
            // ---- networking: the home's counters
            AttendeeAnswer answer = networking.counters();
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        } else if (route == "auth/login") {
            // The agenda providers' drivers are answered as those providers, the others as visit services.
            const auto form = request.formValues();
            auto driver = form.find("driver");
            AttendeeAnswer answer = driver != form.end() && agendas.serves(driver->second)
                                        ? agendas.handle(request)
                                        : visitAuth.handle(request);
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        } else if (route == "error/mail" || route.rfind("send/", 0) == 0 || route == "data/photo")
            answerJSON(response, R"({"success":"ok"})", 0);
        else {
            response.status = 404;
            answerJSON(response, R"({"error":"Not found"})", 0);
        }
    } else if (std::regex_match(path, match, v4FullPath)) {
        // checkKey() has already written the refusal when it returns false, so there is no else
        // branch.
        if (checkKey(request, options.apiKey4, response))
            v4Full(std::stoll(match[1]),
                   match[2].matched ? std::optional<int64_t>(std::stoll(match[2])) : std::nullopt, response);
    } else if (std::regex_match(path, match, v4IsUpdatedPath)) {
        if (checkKey(request, options.apiKey4, response))
            v4IsUpdated(std::stoll(match[1]), std::stoll(match[2]), response);
    } else if (std::regex_match(path, match, v4Any) && SocialAPI::serves(match[1])) {
        if (checkKey(request, options.apiKey4, response)) {
            AttendeeAnswer answer = social.handle(request, match[1]);
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        }
    } else if (std::regex_match(path, match, v4Any) && AttendeeAPI::serves(match[1])) {
        if (checkKey(request, options.apiKey4, response)) {
            AttendeeAnswer answer = attendees.handle(request, match[1]);
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        }
    } else if (path == "/stat" || std::regex_match(path, v4Any)) {
        // Accepts whatever no branch above has taken, without looking at its content; tests can
        // inspect the recorded request instead.
        if (checkKey(request, options.apiKey4, response))
            answerJSON(response, R"({"success":"ok"})", 0);
    } else if (std::regex_match(path, match, updates)) {
        updateFile(std::stoll(match[1]), response);
    } else if (std::regex_match(path, match, filesPath)) {
        file(std::stoll(match[1]), match[2], response);
    } else if (isAnalyticsHit(path)) {
        answerAnalyticsHit(response);
    } else {
        response.status = 404;
        answerJSON(response, R"({"error":"Not found"})", 0);
    }
}

// Writes the answer of the first fault whose prefix fits and returns true, or returns false to let
// the routes answer. It is called with the lock held, which a stall gives up while it sleeps.
bool EventServer::Impl::applyFault(const std::string& path, httplib::Response& response,
                                   std::unique_lock<std::mutex>& lock) {
    // The prefix must stand at the very start of the path; an empty prefix fits every path.
    auto found = std::find_if(faults.begin(), faults.end(),
                              [&](const Fault& fault) { return path.rfind(fault.pathPrefix, 0) == 0; });
    if (found == faults.end())
        return false;
    // A copy, because the entry may be erased just below and, during a stall, the list may be
    // cleared by another thread.
    Fault fault = *found;
    if (found->times > 0 && --found->times == 0)
        faults.erase(found);
    switch (fault.kind) {
    case Fault::Kind::Status:
        response.status = fault.status;
        response.set_content(fault.body, "application/json");
        break;
    case Fault::Kind::Envelope:
        // The status is left alone, so the client sees a success whose body carries the trouble.
        response.set_content(fault.body, "application/json");
        break;
    case Fault::Kind::Garbage:
        // The length is given because the text holds a zero byte, where a plain C string would
        // end.
        response.set_content(std::string("\xff\xfe\x00\x80garbage\xc3\x28{[", 15),
                             "application/octet-stream");
        break;
    case Fault::Kind::Stall: {
        uint64_t generation = faultGeneration;
        // Waiting frees the mutex, so other requests go on and clearFaults() can get in to end it.
        // The generation is compared rather than the list, which may have been filled again by
        // then.
        released.wait(lock, [&] { return stopping || faultGeneration != generation; });
        response.status = 503;
        response.set_content(R"({"error":"Stalled"})", "application/json");
        break;
    }
    case Fault::Kind::Chunked:
        response.set_chunked_content_provider(
            "application/octet-stream", [body = fault.body](size_t offset, httplib::DataSink& sink) {
                // httplib calls this again with the offset moved on. A body of 5000 bytes goes out
                // as 4096 and 904, and the second call ends it because 4096 + 4096 passes 5000. An
                // empty body ends in the first call.
                if (offset < body.size())
                    sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
                if (offset + 4096 >= body.size())
                    sink.done();
                return true;
            });
        break;
    case Fault::Kind::Trickle: {
        // Paced on the server's thread; it ends when the body is sent, the client goes, or the server stops.
        auto body = std::make_shared<std::string>(fault.body.empty() ? std::string(4096, 't') : fault.body);
        // An interval below one millisecond is raised to one, so there is a real wait between
        // bytes.
        const auto interval = std::chrono::milliseconds(std::max(fault.intervalMilliseconds, 1));
        // Taken now, under the lock, so that clearing the faults at any later moment ends the
        // answer.
        const uint64_t generation = faultGeneration;
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, interval, generation](size_t offset, size_t, httplib::DataSink& sink) {
                // httplib calls this while sending, after applyFault() has returned and its lock
                // is gone, so each call takes the mutex anew.
                std::unique_lock lock(mutex);
                // The wait serves as the timer as well: running out of time means the next byte is
                // due, and waking with the condition met breaks the answer off.
                if (released.wait_for(lock, interval, [&] { return stopping || faultGeneration != generation; }))
                    return false;
                // Sending may block on a slow client, and holding the mutex then would stop the
                // whole server.
                lock.unlock();
                return offset < body->size() && sink.write(body->data() + offset, 1);
            });
        break;
    }
    case Fault::Kind::Redirect:
        // A status outside 300 to 399 would not redirect, so 302 takes its place: 307 stays, 500
        // becomes 302. The fault's body is the target address.
        response.status = fault.status >= 300 && fault.status < 400 ? fault.status : 302;
        response.set_header("Location", fault.body);
        break;
    case Fault::Kind::GzipBomb:
        response.set_header("Content-Encoding", "gzip");
        // cutAfter is the unpacked size here, not a place to cut.
        response.set_content(gzipOfZeros(fault.cutAfter), "application/octet-stream");
        break;
    case Fault::Kind::TakeThenStall:
        return false; // taken as usual by the caller
    case Fault::Kind::CutShort:
    case Fault::Kind::Drop: {
        std::string body = fault.body.empty() ? std::string(4096, 'x') : fault.body;
        // The full length is announced and fewer bytes follow. With a body of 4096 and cutAfter
        // 100, the client is promised 4096 and gets 100 before the connection closes; a drop sends
        // none of the body.
        size_t cut = fault.kind == Fault::Kind::Drop ? 0 : std::min(fault.cutAfter, body.size());
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset < cut)
                                              sink.write(body.data() + offset, cut - offset);
                                          return false; // closes the connection mid-body
                                      });
        break;
    }
    }
    return true;
}

// An empty expected key refuses all requests, so a server without that key in its options does not
// serve the routes behind it.
bool EventServer::Impl::checkKey(const RecordedRequest& request, const std::string& expected,
                                 httplib::Response& response) {
    if (!expected.empty() && request.header("Api-Key") == expected)
        return true;
    response.status = 401;
    answerJSON(response, R"({"error":"Invalid API key"})", 0);
    return false;
}

// Fills in the placeholders and sets the body, leaving the status to the caller. For event 12
// "{{files}}" becomes the server's address followed by "/files/12"; answers that belong to no
// event pass 0. It takes no lock, so it may be called with or without the mutex.
void EventServer::Impl::answerJSON(httplib::Response& response, std::string json, int64_t eventId) {
    // Event texts may name the server's own files without knowing its port.
    replaceAll(json, "{{files}}", baseURL() + "/files/" + std::to_string(eventId));
    replaceAll(json, "{{server}}", baseURL());
    response.set_content(json, "application/json");
}

void EventServer::Impl::v3Timestamp(httplib::Response& response) {
    // A time set in the options makes answers repeatable; 0 means the real clock, in whole
    // seconds.
    int64_t now = options.timestamp;
    if (now == 0)
        now = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    response.set_content(std::to_string(now), "application/json");
}

// Lists the briefs of the published events in the order of their ids. A search starting with "#"
// picks one by its exact id; another search looks for its text in the names without regard to
// case, and an empty one keeps all.
void EventServer::Impl::v3Events(const RecordedRequest& request, httplib::Response& response) {
    auto form = request.formValues();
    std::string search = form.count("search") ? form["search"] : "";
    std::string lowered = search;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string json = R"({"events":[)";
    bool first = true;
    std::lock_guard lock(mutex);
    simdjson::dom::parser parser;
    for (const auto& [id, event] : events) {
        // An event without a brief is listed as an object with just its id. The conditional makes
        // a temporary text, which lives as long as this reference.
        const std::string& brief = event.content.briefJSON.empty()
                                       ? std::string(R"({"id":)") + std::to_string(id) + "}"
                                       : event.content.briefJSON;
        if (!search.empty()) {
            bool matches = false;
            // "#12" finds event 12 but not 120, since the whole id is compared.
            if (search[0] == '#') {
                matches = search.substr(1) == std::to_string(id);
            } else {
                simdjson::dom::element root;
                std::string_view name;
                // An event whose brief does not parse or has no text "name" cannot match a search
                // by name.
                if (parser.parse(brief).get(root) == simdjson::SUCCESS &&
                    root["name"].get_string().get(name) == simdjson::SUCCESS) {
                    std::string lowerName(name);
                    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(),
                                   [](unsigned char c) { return std::tolower(c); });
                    matches = lowerName.find(lowered) != std::string::npos;
                }
            }
            if (!matches)
                continue;
        }
        std::string entry = brief;
        // Has to happen here, where the id is known: the final answerJSON() covers all events with
        // id 0 and would point each of them to "/files/0".
        replaceAll(entry, "{{files}}", baseURL() + "/files/" + std::to_string(id));
        json += (first ? "" : ",") + entry;
        first = false;
    }
    json += "]}";
    answerJSON(response, json, 0);
}

namespace {

// The "idEvent" of a version-3 request (the query of a GET, the form of a POST); 0 without one.
int64_t requestedEventId(const RecordedRequest& request) {
    auto values = request.method == "GET" ? request.queryValues() : request.formValues();
    // A missing field is an empty text, for which stoll throws, as it does for letters or a number
    // too large; all of these give 0.
    try {
        return std::stoll(values["idEvent"]);
    } catch (...) {
        return 0;
    }
}

} // namespace

// The live pages of the event the request names (the only one when it names none): its news, its message wall
// and its social feed.
void EventServer::Impl::liveWebPage(const std::string& kind, const RecordedRequest& request,
                                    httplib::Response& response) {
    std::optional<std::string> page;
    {
        std::lock_guard lock(mutex);
        auto event = events.find(requestedEventId(request));
        // With a single event published, an id that is not found leads to it as well, not just a
        // missing one.
        if (event == events.end() && events.size() == 1)
            event = events.begin();
        if (event != events.end())
            page = livePage(kind, event->second.content);
    }
    // The page was built as a text of its own under the lock, so answering needs the lock no more.
    // An unknown kind of page and an unknown event may both end here.
    if (!page) {
        response.status = 404;
        answerJSON(response, R"({"error":"Not found"})", 0);
        return;
    }
    response.set_content(*page, "text/html; charset=utf-8");
}

void EventServer::Impl::v3Event(const RecordedRequest& request, httplib::Response& response) {
    int64_t id = requestedEventId(request);
    std::unique_lock lock(mutex);
    auto found = events.find(id);
    // The version-3 routes report an unknown event in the body with a status of 200, unlike the
    // version-4 ones, which answer 404.
    if (found == events.end()) {
        lock.unlock();
        answerJSON(response, R"({"error":"Unknown event"})", 0);
        return;
    }
    // Copied before unlocking, because a publication of the same event may replace the original at
    // any time after.
    std::string json = found->second.content.eventJSON;
    lock.unlock();
    answerJSON(response, json, id);
}

void EventServer::Impl::v3IsUpdated(const RecordedRequest& request, httplib::Response& response) {
    auto values = request.method == "GET" ? request.queryValues() : request.formValues();
    int64_t id = 0, version = 0;
    // A bad id leaves both numbers at 0. With a good id and a bad or missing version the client
    // counts as holding version 0, and is offered the update of an event with a positive version.
    try {
        id = std::stoll(values["idEvent"]);
        version = std::stoll(values["version"]);
    } catch (...) {
    }
    std::unique_lock lock(mutex);
    auto found = events.find(id);
    if (found == events.end()) {
        lock.unlock();
        answerJSON(response, R"({"error":"Unknown event"})", 0);
        return;
    }
    // Refers into the map, so the answer is put together before the lock is released.
    const PublishedEvent& event = found->second;
    std::string json;
    if (version < event.eventVersion) {
        const std::string& update =
            event.content.updateJSON.empty() ? event.content.eventJSON : event.content.updateJSON;
        // The size is in KiB, rounded up: 1500 bytes give (1500 + 1023) / 1024 = 2, and 1024 give
        // 1. The version in the file's name makes the address change with each version;
        // updateFile() goes by the event id alone.
        json = "{\"file\":" +
               jsonQuote(baseURL() + "/updates/" + std::to_string(id) + "/" +
                         std::to_string(event.eventVersion) + ".json") +
               ",\"size\":" + std::to_string((update.size() + 1023) / 1024) +
               ",\"message\":" + jsonQuote(event.content.message) + "}";
    } else {
        json = R"({"file":"","size":0})";
    }
    lock.unlock();
    answerJSON(response, json, id);
}

void EventServer::Impl::v3Advert(const RecordedRequest& request, httplib::Response& response) {
    int64_t id = requestedEventId(request);
    std::unique_lock lock(mutex);
    auto found = events.find(id);
    // An unknown event is treated like one without ads, so the body is empty and carries no error.
    std::string ads = found == events.end() ? std::string() : found->second.content.adsJSON;
    lock.unlock();
    answerJSON(response, adsAnswer(ads, request), id);
}

void EventServer::Impl::v4Full(int64_t eventId, std::optional<int64_t> since, httplib::Response& response) {
    std::unique_lock lock(mutex);
    auto found = events.find(eventId);
    if (found == events.end()) {
        lock.unlock();
        response.status = 404;
        answerJSON(response, R"({"error":"Unknown event"})", 0);
        return;
    }
    const auto& content = found->second.content;
    std::string json = content.modulesJSON;
    if (since) {
        // The delta must start from exactly the version the client names; for any other version
        // the full modules stay chosen.
        auto delta = content.modulesDeltas.find(*since);
        if (delta != content.modulesDeltas.end())
            json = delta->second;
    }
    lock.unlock();
    answerJSON(response, json, eventId);
}

// Answers whether the client's modules are current and, if not, how large the download will be.
void EventServer::Impl::v4IsUpdated(int64_t eventId, int64_t since, httplib::Response& response) {
    std::unique_lock lock(mutex);
    auto found = events.find(eventId);
    if (found == events.end()) {
        lock.unlock();
        response.status = 404;
        answerJSON(response, R"({"error":"Unknown event"})", 0);
        return;
    }
    const PublishedEvent& event = found->second;
    std::string json;
    // A client ahead of the server also counts as up to date, for instance one holding 5 when 3 is
    // published.
    if (since >= event.modulesVersion) {
        json = R"({"isuptodate":true})";
    } else {
        // Makes the same choice as v4Full(), so the announced size belongs to the text that
        // request will deliver. It is rounded up to KiB, as for events.
        auto delta = event.content.modulesDeltas.find(since);
        size_t size = delta != event.content.modulesDeltas.end() ? delta->second.size()
                                                                 : event.content.modulesJSON.size();
        json = "{\"isuptodate\":false,\"size\":" + std::to_string((size + 1023) / 1024) +
               ",\"message\":" + jsonQuote(event.content.message) + "}";
    }
    lock.unlock();
    answerJSON(response, json, eventId);
}

// Delivers what v3IsUpdated() announced. It must pick between the update and the whole event by
// the same rule, or the size told there would belong to another text.
void EventServer::Impl::updateFile(int64_t eventId, httplib::Response& response) {
    std::unique_lock lock(mutex);
    auto found = events.find(eventId);
    if (found == events.end()) {
        response.status = 404;
        return;
    }
    const auto& content = found->second.content;
    std::string json = content.updateJSON.empty() ? content.eventJSON : content.updateJSON;
    lock.unlock();
    answerJSON(response, json, eventId);
}

// Serves a file of the event's folder. The folder is copied under the lock, and disk access
// happens after it. An unknown event leaves it empty, which ends in the same 404 as a missing
// file.
void EventServer::Impl::file(int64_t eventId, const std::string& relative, httplib::Response& response) {
    fs::path folder;
    {
        std::lock_guard lock(mutex);
        auto found = events.find(eventId);
        if (found != events.end())
            folder = found->second.content.filesFolder;
    }
    fs::path rel(relative);
    // The path arrives percent-decoded, so an escaped ".." is seen as well. Whole components are
    // compared: "a/../b" is refused, while "a..b.png" is an ordinary name.
    bool safe = !folder.empty() && rel.is_relative() &&
                std::none_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; });
    std::string data;
    // The order matters: the path is not looked up on disk until the check above has passed.
    if (!safe || !fs::is_regular_file(folder / rel) || !readFile(folder / rel, data)) {
        response.status = 404;
        return;
    }
    response.set_content(data, contentTypeFor(rel));
}

// Steers the server from outside the process, with calls that mirror the methods of EventServer:
// reading and clearing requests, setting and clearing faults, preparing accounts and publishing.
// Paths not listed here get 404.
void EventServer::Impl::handleAdmin(const RecordedRequest& request, httplib::Response& response) {
    std::string route = request.path.substr(8);
    auto form = request.formValues();
    if (route == "requests" && request.method == "GET") {
        std::string json = "[";
        // Held to the end of the branch, because entry refers into the list while the text is
        // built.
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < recorded.size(); ++i) {
            const auto& entry = recorded[i];
            json += std::string(i ? "," : "") + "{\"method\":" + jsonQuote(entry.method) +
                    ",\"path\":" + jsonQuote(entry.path) + ",\"query\":" + jsonQuote(entry.query) +
                    ",\"headers\":{";
            for (size_t h = 0; h < entry.headers.size(); ++h)
                json += std::string(h ? "," : "") + jsonQuote(entry.headers[h].first) + ":" +
                        jsonQuote(redactedHeader(entry.headers[h].first, entry.headers[h].second));
            json += "},\"body\":" + jsonQuote(entry.body) + "}";
        }
        response.set_content(json + "]", "application/json");
    } else if (route == "requests" && request.method == "DELETE") {
        std::lock_guard lock(mutex);
        recorded.clear();
    } else if (route == "faults" && request.method == "POST") {
        static const std::map<std::string, Fault::Kind> kinds = {
            {"status", Fault::Kind::Status},   {"envelope", Fault::Kind::Envelope},
            {"stall", Fault::Kind::Stall},     {"cut", Fault::Kind::CutShort},
            {"drop", Fault::Kind::Drop},       {"garbage", Fault::Kind::Garbage},
            {"chunked", Fault::Kind::Chunked}, {"trickle", Fault::Kind::Trickle},
            {"redirect", Fault::Kind::Redirect}, {"gzipbomb", Fault::Kind::GzipBomb},
        };
        // A missing kind is looked up as an empty text, is not in the table and gets 400.
        auto kind = kinds.find(form["kind"]);
        if (kind == kinds.end()) {
            response.status = 400;
            return;
        }
        Fault fault;
        fault.kind = kind->second;
        fault.pathPrefix = form["path"];
        fault.body = form["body"];
        // Fields left out keep the defaults of Fault. One that is no number gives 400, and nothing
        // is added because the fault joins the list afterwards.
        try {
            if (!form["status"].empty())
                fault.status = std::stoi(form["status"]);
            if (!form["cut"].empty())
                fault.cutAfter = std::stoul(form["cut"]);
            if (!form["times"].empty())
                fault.times = std::stoi(form["times"]);
            if (!form["interval"].empty())
                fault.intervalMilliseconds = std::stoi(form["interval"]);
        } catch (...) {
            response.status = 400;
            return;
        }
        std::lock_guard lock(mutex);
        faults.push_back(fault);
    } else if (route == "faults" && request.method == "DELETE") {
        {
            // The same steps as clearFaults(): the number changes under the lock, and the waiters
            // are woken once it is released.
            std::lock_guard lock(mutex);
            faults.clear();
            ++faultGeneration;
        }
        released.notify_all();
    } else if (route == "attendee/accounts" && request.method == "POST") {
        // The password comes in plain and is hashed by addAccount(). An account is confirmed
        // unless the form says "0".
        attendees.addAccount(form["email"], form["password"], form["confirmed"] != "0");
    } else if (route == "attendee/expire" && request.method == "POST") {
        attendees.expireAccessTokens();
    } else if (route == "publish" && request.method == "POST") {
        // Only folders inside the events folder can be published.
        fs::path relative(form["folder"]);
        // Without an events folder in the options nothing can be published this way. The
        // components are compared as in file(), so "a/../b" is refused too.
        bool safe =
            !options.eventsFolder.empty() && !relative.empty() && relative.is_relative() &&
            std::none_of(relative.begin(), relative.end(), [](const fs::path& p) { return p == ".."; });
        // Stands for a refused path; loadEventFolder() puts its own message in its place when
        // reading fails.
        std::string error = "bad folder";
        auto content =
            safe ? EventServer::loadEventFolder(options.eventsFolder / relative, &error) : std::nullopt;
        int64_t id = 0;
        try {
            id = std::stoll(form["event"]);
        } catch (...) {
        }
        // A missing or unreadable event number stays 0 and is refused here, as is a negative one.
        if (!content || id <= 0) {
            response.status = 400;
            response.set_content(error, "text/plain");
            return;
        }
        // An event with this id is replaced at once, and its publication count goes on from the
        // old one.
        publish(id, std::move(*content));
    } else {
        response.status = 404;
    }
}

} // namespace eventserver
