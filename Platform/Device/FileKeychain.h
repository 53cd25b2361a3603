// The credential store in a file of mode 0600 inside a folder of mode 0700, for desktops without a secret
// service.
#pragma once

#include "Platform/Device/Keychain.h"

#include <mutex>

namespace device {

class FileKeychain final : public Keychain {
public:
    explicit FileKeychain(std::string path) : path_(std::move(path)) {}

    bool setPassword(std::string_view service, std::string_view account, std::string_view password) override;
    std::optional<std::string> password(std::string_view service, std::string_view account) override;
    bool removePassword(std::string_view service, std::string_view account) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
};

} // namespace device
