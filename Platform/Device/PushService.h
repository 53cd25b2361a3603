// The push source of our own, in place of the platform's push service: it hands out the device's token when
// asked to register, and delivers payloads that tests and the command line feed it, on the main loop.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

class PushServiceDelegate {
public:
    virtual ~PushServiceDelegate() = default;
    virtual void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) = 0;
    virtual void didFailToRegisterForRemoteNotifications(const std::string& error) = 0;
    virtual void didReceiveRemoteNotification(const fnd::Value& payload) = 0;
};

class PushService {
public:
    // The token is kept in `tokenPath` (made once, 32 random bytes, readable by the user alone).
    explicit PushService(std::string tokenPath);
    // <documents root>/Push/token.
    static std::shared_ptr<PushService> shared();
    static void setShared(std::shared_ptr<PushService> service);

    void setDelegate(std::weak_ptr<PushServiceDelegate> delegate);

    // Answers with the token, or the failure, on the main loop.
    void registerForRemoteNotifications();
    // Tests: the next registrations fail with this message (nothing: they succeed again).
    void setRegistrationFailure(std::optional<std::string> error);

    // Delivers a payload on the main loop; a payload that is not a dictionary is dropped. Payloads that come
    // while no delegate lives wait for the next one set.
    void deliver(const fnd::Value& payload);
    // A JSON text, as the command line gives it; false (with the reason) when it is not a JSON object or is
    // larger than a push service carries (`maxPayloadSize` bytes).
    bool deliverJSON(std::string_view text, std::string* error = nullptr);
    static constexpr std::size_t maxPayloadSize = 4096;
    // The text of a payload file, as the command line names it: at most `maxPayloadSize` + 1 bytes are read
    // (enough for deliverJSON to see that it is too large). Nothing (with the reason) for a file that cannot
    // be opened or is not a regular file (a device, a pipe, a folder), which is refused without waiting.
    static std::optional<std::string> readPayloadFile(const std::string& path, std::string* error = nullptr);

    // The token of this device, made when first needed; nothing when it cannot be kept.
    std::optional<std::vector<std::uint8_t>> token();

private:
    std::shared_ptr<PushServiceDelegate> delegate() const;
    void post(const fnd::Value& payload);

    std::string tokenPath_;
    mutable std::mutex mutex_;
    std::weak_ptr<PushServiceDelegate> delegate_;
    std::optional<std::string> failure_;
    std::vector<fnd::Value> pending_;
};

} // namespace device
