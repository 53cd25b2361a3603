// The credential store in the desktop's secret service (libsecret on the session bus).
#pragma once

#include "Platform/Device/Keychain.h"

namespace device {

class SecretServiceKeychain final : public Keychain {
public:
    // Whether a secret service owns its name on the session bus now; never starts one.
    static bool isRunning();

    bool setPassword(std::string_view service, std::string_view account, std::string_view password) override;
    std::optional<std::string> password(std::string_view service, std::string_view account) override;
    bool removePassword(std::string_view service, std::string_view account) override;
};

} // namespace device
