// The application's credential store: passwords kept apart from the event stores, in the desktop's secret
// service when one runs, else in a file that only the user can read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace device {

class Keychain {
public:
    virtual ~Keychain() = default;

    // The credential store of the application: the one set, else the secret service of the session bus
    // when one answers, else the file defaultFilePath().
    static std::shared_ptr<Keychain> shared();
    // Tests and programs that choose their own; null goes back to choosing on next use.
    static void setShared(std::shared_ptr<Keychain> keychain);

    // The file store at `path`; its folder is created readable by the user alone.
    static std::shared_ptr<Keychain> fileKeychain(std::string path);
    // The secret service of the session bus, or null when none runs (no bus, or no owner of the name).
    static std::shared_ptr<Keychain> secretServiceKeychain();
    // <documents root>/Keychain/credentials.json: outside every event store and cache.
    static std::string defaultFilePath();

    // Each answers whether it succeeded; a failure is logged without the secret.
    virtual bool setPassword(std::string_view service, std::string_view account,
                             std::string_view password) = 0;
    virtual std::optional<std::string> password(std::string_view service, std::string_view account) = 0;
    // Removing a password that is not there succeeds.
    virtual bool removePassword(std::string_view service, std::string_view account) = 0;
};

} // namespace device
