/*
 * Sends analytics hits as URL requests and keeps undelivered ones in a JSON file so that a later
 * call can send them again. A hit is built into a full URL, then sent, or put straight into the
 * kept list when the network is reported unreachable in offline mode. The completion of a transfer
 * settles the outcome: a delivered kept hit leaves the list, a failed one stays for another try.
 * The list in memory is read from the file on first need, and each change to it queues a rewrite
 * of the whole file on a serial writer queue.
 */
#include "Platform/Net/AnalyticsTracker.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Net/HTTP.h"

#include <atomic>
#include <cctype>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace net {

namespace {

// Kept hits beyond this many push out the oldest.
constexpr std::size_t kMaximumOfflineHits = 1000;

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: a space gives
// %20, the bytes C3 A9 give %C3%A9. The bytes are taken as unsigned because std::isalnum is
// undefined for negative values and the shift by 4 must index the table from 0 to 15.
std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The kept hits are written on a queue of their own, in the order they were saved: the atomic write syncs the
// file and its folder, which on a busy disk held the main loop for tens of milliseconds (a start without the
// network keeps its first hits while the menu comes up). A read waits for the writes queued before it.
fnd::DispatchQueue& keptHitsWriter() {
    static const auto queue = fnd::DispatchQueue::serial("analytics hits");
    return *queue;
}
// Writes queued and not yet done; a read with none to wait for starts no writer thread.
std::atomic<std::size_t> keptHitsWrites{0};

} // namespace

struct AnalyticsTracker::Impl : std::enable_shared_from_this<Impl> {
    std::string storePath;
    std::string siteId, subdomain, collectionURL;
    bool offline = false;
    bool debug = false;
    std::function<bool()> reachable;
    struct Kept {
        // Starts at 1, since send() takes 0 to mean a hit that is not in the list.
        std::uint64_t id;
        std::string url;
        // Set while a transfer is under way, so that a second sendOfflineHits() does not send the
        // hit twice. It is not written to the file: after a restart every hit is free to be sent.
        bool sending = false;
    };
    std::deque<Kept> offlineHits;
    std::uint64_t nextId = 1;
    bool loaded = false;
    std::size_t running = 0;

    std::string path() const {
        if (!storePath.empty())
            return storePath;
        return (fs::path(fnd::cachesDirectory()) / "Analytics" / "offline-hits.json").string();
    }

    void load() {
        if (loaded)
            return;
        // Set before the read, so a missing or unreadable file counts as an empty list and is not
        // tried again.
        loaded = true;
        // The queue is serial, so an empty block run with sync returns only after the earlier
        // writes are done, and the read below sees their result.
        if (keptHitsWrites.load() > 0)
            keptHitsWriter().sync([] {});
        auto text = fnd::readFile(path());
        if (!text)
            return;
        auto value = fnd::parseJSON(*text);
        if (!value.isArray()) {
            fnd::log("Analytics: offline hits unreadable, starting afresh");
            return;
        }
        for (const auto& hit : value.asArray())
            if (hit.isText())
                offlineHits.push_back({nextId++, std::string(hit.asText())});
    }

    void save() {
        fnd::Value list = fnd::Value::array();
        for (const auto& hit : offlineHits)
            list.append(hit.url);
        // Raised before the block is queued, so a load() that follows cannot miss the pending
        // write. The block captures the path and the finished text, not the Impl, and so can run
        // after the tracker is gone.
        ++keptHitsWrites;
        keptHitsWriter().async([file = path(), text = list.toJSON()] {
            std::error_code error;
            fs::create_directories(fs::path(file).parent_path(), error);
            std::string why;
            if (!fnd::writeFileAtomically(file, text, &why))
                fnd::log("Analytics: cannot keep offline hits : {}", why);
            --keptHitsWrites;
        });
    }

    void keep(const std::string& url) {
        // The file's hits must be in the list first, or save() would overwrite them with the new
        // hit alone.
        load();
        offlineHits.push_back({nextId++, url});
        while (offlineHits.size() > kMaximumOfflineHits)
            offlineHits.pop_front();
        save();
    }

    // A kept hit leaves the file only once delivered, so that none is lost when the application ends.
    void settle(std::uint64_t id, bool delivered) {
        // Looked up by id because positions shift as hits are added and erased. A hit pushed out
        // by the limit while it was being sent is not found, and nothing happens.
        for (auto it = offlineHits.begin(); it != offlineHits.end(); ++it)
            if (it->id == id) {
                if (!delivered) {
                    it->sending = false;
                    return;
                }
                offlineHits.erase(it);
                save();
                return;
            }
    }

    // A kept hit (id not 0) that fails stays kept; a new one that fails is kept in offline mode.
    void send(const std::string& url, std::uint64_t kept) {
        Request request;
        request.url = url;
        ++running;
        // Shared by the two callbacks: it stays 0 if no response arrives, which counts as not
        // delivered.
        auto status = std::make_shared<std::int64_t>(0);
        TransferCallbacks callbacks;
        callbacks.response = [status](const Response& response) { *status = response.statusCode; };
        // A weak reference lets the tracker be destroyed during a transfer; the completion then
        // does nothing, and a kept hit remains in the file.
        std::weak_ptr<Impl> weak = weak_from_this();
        callbacks.completion = [weak, url, kept, status](const std::optional<Error>& error) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->running;
            bool delivered = !error && *status >= 200 && *status < 300;
            if (self->debug)
                fnd::log("Analytics: hit {} {}", delivered ? "sent" : "failed", url);
            if (kept)
                self->settle(kept, delivered);
            else if (!delivered && self->offline)
                self->keep(url);
        };
        Transfer::start(std::move(request), std::move(callbacks));
    }
};

AnalyticsTracker::AnalyticsTracker(std::string storePath) : impl_(std::make_shared<Impl>()) {
    impl_->storePath = std::move(storePath);
}

AnalyticsTracker::~AnalyticsTracker() = default;

AnalyticsTracker& AnalyticsTracker::shared() {
    static AnalyticsTracker tracker;
    return tracker;
}

void AnalyticsTracker::setSite(std::string siteId, std::string subdomain, std::string collectionURL) {
    impl_->siteId = std::move(siteId);
    impl_->subdomain = std::move(subdomain);
    impl_->collectionURL = std::move(collectionURL);
}

const std::string& AnalyticsTracker::siteId() const {
    return impl_->siteId;
}
const std::string& AnalyticsTracker::subdomain() const {
    return impl_->subdomain;
}
const std::string& AnalyticsTracker::collectionURL() const {
    return impl_->collectionURL;
}

void AnalyticsTracker::setOfflineMode(bool offline) {
    impl_->offline = offline;
}
void AnalyticsTracker::setDebug(bool debug) {
    impl_->debug = debug;
}
void AnalyticsTracker::setReachable(std::function<bool()> reachable) {
    impl_->reachable = std::move(reachable);
}

void AnalyticsTracker::sendHit(const Parameters& parameters) {
    // Without a site or a collection URL the hit is dropped, even in offline mode.
    if (impl_->siteId.empty() || impl_->collectionURL.empty())
        return;
    std::string url =
        impl_->collectionURL + (impl_->collectionURL.find('?') == std::string::npos ? "?" : "&");
    url += "s=" + percentEncode(impl_->siteId);
    for (const auto& [key, value] : parameters)
        url += "&" + percentEncode(key) + "=" + percentEncode(value);
    // With no reachable function set, the network is taken to be there and the hit is tried.
    if (impl_->reachable && !impl_->reachable()) {
        if (impl_->offline)
            impl_->keep(url);
        return;
    }
    impl_->send(url, 0);
}

// Returns the number of transfers started, not of hits delivered.
std::size_t AnalyticsTracker::sendOfflineHits() {
    impl_->load();
    if (impl_->reachable && !impl_->reachable())
        return 0;
    // Ids and URLs are copied out first, because settling a hit erases it from offlineHits.
    std::vector<std::pair<std::uint64_t, std::string>> hits;
    for (auto& hit : impl_->offlineHits)
        if (!hit.sending) {
            hit.sending = true;
            hits.emplace_back(hit.id, hit.url);
        }
    for (const auto& [id, url] : hits)
        impl_->send(url, id);
    return hits.size();
}

std::size_t AnalyticsTracker::offlineHitCount() const {
    impl_->load();
    return impl_->offlineHits.size();
}

std::size_t AnalyticsTracker::runningHits() const {
    return impl_->running;
}

} // namespace net
