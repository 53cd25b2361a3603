// The application's one error type: its domain is the bundle identifier, its code says who found the failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

enum HVErrorCode : std::int64_t {
    HVErrorCodeServerMessage = 103, // a message the server sent
    HVErrorCodeLocalFailure = 110,  // a failure the application found itself
};

class HVError {
public:
    static constexpr const char* LocalizedDescriptionKey = "NSLocalizedDescription";

    HVError(std::string domain, std::int64_t code, std::optional<std::string> description = std::nullopt);

    // An error of the application's domain (the configured bundle identifier).
    static HVError errorWithCode(std::int64_t code, std::optional<std::string> description = std::nullopt);

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    // The description under LocalizedDescriptionKey; empty when the error was made without one.
    const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
    // The description, or the generic text naming domain and code.
    std::string localizedDescription() const;

    // Shows the error to the user in an alert with one "global_ok" button. The UI layer installs the
    // presenter; the delegate is the UI layer's alert delegate (may be null).
    void alertWithDelegate(const std::shared_ptr<void>& delegate = nullptr) const;

    using AlertPresenter = std::function<void(const HVError& error, const std::shared_ptr<void>& delegate)>;
    static void setAlertPresenter(AlertPresenter presenter);

private:
    std::string domain_;
    std::int64_t code_;
    std::map<std::string, std::string> userInfo_;
};
