#include "Platform/Device/PushService.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include <filesystem>
#include <random>

namespace device {

namespace {

std::mutex sharedMutex;
std::shared_ptr<PushService>& sharedStorage() {
    static std::shared_ptr<PushService> service;
    return service;
}

constexpr std::size_t tokenSize = 32;

} // namespace

PushService::PushService(std::string tokenPath) : m_tokenPath(std::move(tokenPath)) {}

std::shared_ptr<PushService> PushService::shared() {
    std::lock_guard lock(sharedMutex);
    auto& service = sharedStorage();
    if (!service)
        service = std::make_shared<PushService>(fnd::documentsDirectory() + "/Push/token");
    return service;
}

void PushService::setShared(std::shared_ptr<PushService> service) {
    std::lock_guard lock(sharedMutex);
    sharedStorage() = std::move(service);
}

void PushService::setDelegate(std::weak_ptr<PushServiceDelegate> delegate) {
    std::vector<fnd::Value> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
        if (!m_delegate.expired())
            waiting.swap(m_pending);
    }
    for (const auto& payload : waiting)
        post(payload);
}

void PushService::post(const fnd::Value& payload) {
    auto delegate = [this] {
        std::lock_guard lock(m_mutex);
        return m_delegate;
    }();
    fnd::RunLoop::main().post([delegate, payload] {
        if (auto target = delegate.lock())
            target->didReceiveRemoteNotification(payload);
    });
}

std::shared_ptr<PushServiceDelegate> PushService::delegate() const {
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void PushService::setRegistrationFailure(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

std::optional<std::vector<std::uint8_t>> PushService::token() {
    std::lock_guard lock(m_mutex);
    if (auto stored = fnd::readFile(m_tokenPath); stored && stored->size() == tokenSize)
        return std::vector<std::uint8_t>(stored->begin(), stored->end());
    std::vector<std::uint8_t> bytes(tokenSize);
    std::random_device random;
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_tokenPath).parent_path(), ignored);
    std::string error;
    if (!fnd::writeFileAtomically(m_tokenPath, std::string(bytes.begin(), bytes.end()), &error)) {
        fnd::log("Could not keep the push token: {}", error);
        return std::nullopt;
    }
    return bytes;
}

void PushService::registerForRemoteNotifications() {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
    }
    auto token = failure ? std::nullopt : this->token();
    if (!failure && !token)
        failure = "no push token";
    auto delegate = [this] {
        std::lock_guard lock(m_mutex);
        return m_delegate;
    }();
    fnd::RunLoop::main().post([delegate, token, failure] {
        auto target = delegate.lock();
        if (!target)
            return;
        if (failure)
            target->didFailToRegisterForRemoteNotifications(*failure);
        else
            target->didRegisterForRemoteNotifications(*token);
    });
}

void PushService::deliver(const fnd::Value& payload) {
    if (!payload.isDictionary())
        return;
    {
        // Nobody listens yet (the application is still starting): it waits for the delegate.
        std::lock_guard lock(m_mutex);
        if (m_delegate.expired()) {
            m_pending.push_back(payload);
            return;
        }
    }
    post(payload);
}

bool PushService::deliverJSON(std::string_view text, std::string* error) {
    std::string failure;
    auto payload = fnd::parseJSON(text, &failure);
    if (!failure.empty() || !payload.isDictionary()) {
        if (error)
            *error = failure.empty() ? "the payload is not a JSON object" : failure;
        return false;
    }
    deliver(payload);
    return true;
}

} // namespace device
