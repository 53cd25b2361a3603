// The event manager's prefetch of an import's files: at most five downloads at once, the shipped copy of a
// file taken at once, each address fetched once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class HVConnection;
namespace fnd {
class Bundle;
}

namespace detail {

class HVPrefetchLoader : public std::enable_shared_from_this<HVPrefetchLoader> {
public:
    static constexpr std::size_t kMaxDownloads = 5;
    // Called once per address, on the main thread, with the bytes or nothing when the file failed.
    using Completion = std::function<void(const std::string& url, const std::string* bytes)>;

    HVPrefetchLoader(std::int64_t eventId, Completion completion);
    ~HVPrefetchLoader();

    // Ignores empty addresses and addresses already queued or loading.
    void loadFileAtURL(const std::string& url, bool startImmediately);
    void start();
    // Drops everything; downloads still running report to no one.
    void reset();
    // Addresses queued or loading.
    std::size_t pendingFilesCount() const { return m_pending.size() + m_loading.size(); }
    std::size_t loadingFilesCount() const { return m_loading.size(); }

private:
    bool loadShippedCopy(const std::string& url, std::string& bytes) const;
    void finish(const std::string& url, const std::string* bytes);

    std::int64_t m_eventId;
    Completion m_completion;
    std::shared_ptr<fnd::Bundle> m_bundle;
    std::set<std::string> m_pending;
    std::map<std::string, std::shared_ptr<HVConnection>> m_loading;
    std::uint64_t m_generation = 0;
};

} // namespace detail
