// A per-event queue of file downloads (at most five at a time) that takes shipped copies when it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HVFileLoader;

// Hears about the files it asked for, on the main thread. Only didLoadFile is required.
class HVFileLoaderDelegate {
public:
    virtual ~HVFileLoaderDelegate() = default;
    // The file's bytes: the shipped file as it is, or a downloaded image as PNG.
    virtual void didLoadFile(HVFileLoader& loader, const std::string& file, const std::string& url,
                             const std::shared_ptr<void>& context) = 0;
    // Bytes received over bytes announced; not called when the server announces no length.
    virtual void didLoadRatio(HVFileLoader& /*loader*/, double /*ratio*/, const std::string& /*url*/,
                              const std::shared_ptr<void>& /*context*/) {}
    virtual void didFailToLoadFileAtURL(HVFileLoader& /*loader*/, const std::string& /*url*/,
                                        const std::shared_ptr<void>& /*context*/) {}
};

// Used on the main thread. Each address is fetched once however many callbacks wait for it; a callback is
// one delegate with one context, both compared by identity.
class HVFileLoader {
public:
    // Without an event there is no shipped bundle to take copies from.
    explicit HVFileLoader(std::optional<std::int64_t> eventId);
    // Downloads still running stop and report to no one.
    ~HVFileLoader();
    HVFileLoader(const HVFileLoader&) = delete;
    HVFileLoader& operator=(const HVFileLoader&) = delete;

    // The event's cache folder.
    const std::string& path() const;

    // Queues the address once and registers the callback; empty addresses are ignored.
    void loadFileAtURL(const std::string& url, std::shared_ptr<HVFileLoaderDelegate> delegate = nullptr,
                       std::shared_ptr<void> context = nullptr, bool startImmediately = true);
    // Starts pending entries while fewer than five downloads run. Shipped copies complete at once, inside
    // this call.
    void start();
    // Pending entries plus those downloading.
    std::size_t pendingFilesCount() const;

    // Drops the pending entry of the address; a running download is not affected.
    void cancelLoadingOfFileAtURL(const std::string& url);
    // Removes the delegate's callbacks, and the entries left without any; their downloads run on unheard.
    void cancelLoadingOfFileforDelegate(const HVFileLoaderDelegate* delegate);
    // Forgets every entry; running downloads still report to their callbacks when they end.
    void reset();

    // Removes the address's image from the image cache (memory and disk). Safe from any thread.
    static void deleteCacheForFileAtURL(const std::string& url);
    // Puts the shipped copy of the address (found by its file name alone) into the image cache; false when
    // the bundle has none. `data` receives the file's bytes.
    bool cacheFileFromResourcesWithURL(const std::string& url, std::string* data = nullptr) const;
    // Where the bundle ships the address's copy (found by its file name alone); none without one.
    std::optional<std::string> shippedFileOfURL(const std::string& url) const;

private:
    struct Info;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
