/*
 * Fetches an event's files ahead of their use and reports each result to one completion function.
 * start() takes addresses from the pending set, finishes those with a shipped copy at once and
 * opens connections for the rest; each connection's end frees its slot, reports and calls start()
 * again. A generation number, raised by reset(), lets older closures and a running start() loop
 * see that their work was dropped.
 */
#include "Base/Network/HVPrefetchLoader.h"

#include "Base/Network/HVConnection.h"
#include "Platform/Foundation/Bundle.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace detail {

namespace {

// Hands one download's end back to the loader, unless the loader was reset since.
class Download : public HVConnectionDelegate {
public:
    Download(std::weak_ptr<HVPrefetchLoader> loader, std::function<void(HVConnection&, bool)> done)
        : m_loader(std::move(loader)), m_done(std::move(done)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (!m_loader.expired())
            m_done(connection, connection.statusCode() >= 200 && connection.statusCode() < 300);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (!m_loader.expired())
            m_done(connection, false);
    }

private:
    std::weak_ptr<HVPrefetchLoader> m_loader;
    std::function<void(HVConnection&, bool)> m_done;
};

// The path of an address without scheme, host, query or fragment.
std::string urlPath(const std::string& url) {
    std::string rest = url;
    if (auto cut = rest.find_first_of("?#"); cut != std::string::npos)
        rest.resize(cut);
    if (auto scheme = rest.find("://"); scheme != std::string::npos) {
        auto slash = rest.find('/', scheme + 3);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return rest;
}

} // namespace

HVPrefetchLoader::HVPrefetchLoader(std::int64_t eventId, Completion completion)
    : m_eventId(eventId), m_completion(std::move(completion)),
      m_bundle(fnd::Bundle::main()->bundleForFolder(fmt::format("Event{}", eventId))) {}

HVPrefetchLoader::~HVPrefetchLoader() {
    reset();
}

void HVPrefetchLoader::loadFileAtURL(const std::string& url, bool startImmediately) {
    if (url.empty())
        return;
    // Addresses still pending need no test of their own, since the set ignores duplicates. Being
    // sorted, it also hands addresses out in text order, not in the order they were asked for.
    if (!m_loading.count(url))
        m_pending.insert(url);
    if (startImmediately)
        start();
}

void HVPrefetchLoader::start() {
    // Keeps the loader alive while completions run inside the loop. It requires that a shared_ptr
    // already owns the loader; shared_from_this() throws otherwise.
    auto self = shared_from_this();
    // A completion called from this loop may call reset(); the changed number then ends the loop.
    const std::uint64_t generation = m_generation;
    while (m_loading.size() < kMaxDownloads && !m_pending.empty() && generation == m_generation) {
        std::string url = *m_pending.begin();
        m_pending.erase(m_pending.begin());
        std::string bytes;
        if (loadShippedCopy(url, bytes)) {
            finish(url, &bytes);
            continue;
        }
        std::weak_ptr<HVPrefetchLoader> weakSelf = self;
        auto delegate =
            std::make_shared<Download>(weakSelf, [weakSelf, url, generation](HVConnection& c, bool ok) {
                auto loader = weakSelf.lock();
                if (!loader || loader->m_generation != generation)
                    return;
                // Copied before the erase below, which may release the last reference to the
                // connection.
                std::string body = c.data();
                // Erased before the completion runs, so that the completion sees the slot free and
                // may ask for the address again.
                loader->m_loading.erase(url);
                loader->finish(url, ok ? &body : nullptr);
                loader->start();
            });
        HVRequest request = HVRequest::requestWithURL(url);
        m_loading[url] = HVConnection::connectionWithRequest(std::move(request), delegate);
    }
}

void HVPrefetchLoader::reset() {
    ++m_generation;
    m_pending.clear();
    // Moved out first, so the cancellations walk a private table while m_loading is already empty.
    auto loading = std::move(m_loading);
    m_loading.clear();
    for (auto& [url, connection] : loading)
        connection->cancel();
}

bool HVPrefetchLoader::loadShippedCopy(const std::string& url, std::string& bytes) const {
    if (!m_bundle)
        return false;
    std::filesystem::path file(urlPath(url));
    auto name = file.stem().string();
    auto type = file.extension().string();
    // extension() includes the dot, which the bundle lookup is not given: ".png" becomes "png".
    if (!type.empty())
        type.erase(0, 1);
    if (name.empty())
        return false;
    auto path = m_bundle->pathForResource(name, type);
    if (!path || !std::filesystem::is_regular_file(*path))
        return false;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return true;
}

// The bytes belong to the caller and are valid only during this call; a completion that wants to
// keep them must copy them.
void HVPrefetchLoader::finish(const std::string& url, const std::string* bytes) {
    if (m_completion)
        m_completion(url, bytes);
}

} // namespace detail
