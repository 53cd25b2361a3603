/*
 * Builds the application's errors, words them and hands them to whatever alert presenter has been
 * installed. One process-wide presenter, guarded by a mutex, is shared by all errors; while none
 * is set, an alert becomes a log line instead.
 */
#include "Base/Core/HVError.h"

#include "Base/Core/HVAppConfig.h"
#include "Platform/Foundation/Log.h"

#include <fmt/format.h>

#include <mutex>

namespace {

std::mutex presenterMutex;
// Built on first use, so it exists even when called during static initialisation; hold
// presenterMutex around any access.
HVError::AlertPresenter& presenterStorage() {
    static HVError::AlertPresenter presenter;
    return presenter;
}

} // namespace

HVError::HVError(std::string domain, std::int64_t code, std::optional<std::string> description)
    : domain_(std::move(domain)), code_(code) {
    if (description)
        userInfo_.emplace(LocalizedDescriptionKey, std::move(*description));
}

HVError HVError::errorWithCode(std::int64_t code, std::optional<std::string> description) {
    return HVError(HVAppConfig::current()->bundleIdentifier(), code, std::move(description));
}

std::string HVError::localizedDescription() const {
    if (auto it = userInfo_.find(LocalizedDescriptionKey); it != userInfo_.end())
        return it->second;
    return fmt::format("The operation couldn\u2019t be completed. ({} error {}.)", domain_, code_);
}

void HVError::alertWithDelegate(const std::shared_ptr<void>& delegate) const {
    AlertPresenter presenter;
    {
        // The presenter is copied here and called after the lock is released, so it may itself
        // install another presenter without deadlocking.
        std::lock_guard lock(presenterMutex);
        presenter = presenterStorage();
    }
    if (presenter)
        presenter(*this, delegate);
    else
        fnd::log("No alert presenter for error: {}", localizedDescription());
}

void HVError::setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(presenterMutex);
    presenterStorage() = std::move(presenter);
}
