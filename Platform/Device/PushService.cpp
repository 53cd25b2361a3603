/*
 * Keeps the device's push token in a file and passes registration results and payloads to the
 * delegate through the main run loop. A JSON text is checked by deliverJSON and handed to deliver,
 * which posts it, or stores it in pending_ while no delegate lives; setDelegate empties that
 * store. The mutex guards the delegate, the failure, the waiting payloads and the making of the
 * token. It is not recursive, so a method releases it before calling another that locks it.
 */
#include "Platform/Device/PushService.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace device {

namespace {

std::mutex sharedPushServiceMutex;
std::shared_ptr<PushService>& sharedPushService() {
    static std::shared_ptr<PushService> service;
    return service;
}

constexpr std::size_t tokenSize = 32;

} // namespace

PushService::PushService(std::string tokenPath) : tokenPath_(std::move(tokenPath)) {}

std::shared_ptr<PushService> PushService::shared() {
    // The service is created under the lock, so that two first callers get the same one.
    std::lock_guard lock(sharedPushServiceMutex);
    auto& service = sharedPushService();
    if (!service)
        service = std::make_shared<PushService>(fnd::documentsDirectory() + "/Push/token");
    return service;
}

void PushService::setShared(std::shared_ptr<PushService> service) {
    std::lock_guard lock(sharedPushServiceMutex);
    sharedPushService() = std::move(service);
}

void PushService::setDelegate(std::weak_ptr<PushServiceDelegate> delegate) {
    std::vector<fnd::Value> waiting;
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
        // The waiting payloads are taken only for a living delegate; setting none leaves them
        // where they are.
        if (!delegate_.expired())
            waiting.swap(pending_);
    }
    // Posted after the lock is released, because post locks the same mutex and would deadlock
    // inside it. They go out in the order they arrived.
    for (const auto& payload : waiting)
        post(payload);
}

void PushService::post(const fnd::Value& payload) {
    auto delegate = [this] {
        std::lock_guard lock(mutex_);
        return delegate_;
    }();
    // The delegate is held weakly: if it is gone when the main loop gets here, the payload is
    // dropped and does not return to pending_.
    fnd::RunLoop::main().post([delegate, payload] {
        if (auto target = delegate.lock())
            target->didReceiveRemoteNotification(payload);
    });
}

std::shared_ptr<PushServiceDelegate> PushService::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void PushService::setRegistrationFailure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

// The lock is held from the read to the write, so two threads asking at once cannot each make a
// different token.
std::optional<std::vector<std::uint8_t>> PushService::token() {
    std::lock_guard lock(mutex_);
    // A file of any length other than 32 bytes counts as no token and is replaced by a new one.
    if (auto stored = fnd::readFile(tokenPath_); stored && stored->size() == tokenSize)
        return std::vector<std::uint8_t>(stored->begin(), stored->end());
    std::vector<std::uint8_t> bytes(tokenSize);
    std::random_device random;
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(tokenPath_).parent_path(), ignored);
    std::string error;
    // A token that could not be written is not handed out: the next call would make a different
    // one, and the first would no longer be this device's.
    if (!fnd::writeFileAtomically(tokenPath_, std::string(bytes.begin(), bytes.end()), &error)) {
        fnd::log("Could not keep the push token: {}", error);
        return std::nullopt;
    }
    return bytes;
}

void PushService::registerForRemoteNotifications() {
    std::optional<std::string> failure;
    {
        // Copied in a scope of its own, since token() below takes the same lock.
        std::lock_guard lock(mutex_);
        failure = failure_;
    }
    // With a failure set, the token file is neither read nor made.
    auto token = failure ? std::nullopt : this->token();
    if (!failure && !token)
        failure = "no push token";
    auto delegate = [this] {
        std::lock_guard lock(mutex_);
        return delegate_;
    }();
    // Either failure or token holds a value by now, so both dereferences below are valid. The
    // answer goes to the delegate that was set when registration was asked for, even if another is
    // set before the main loop runs this.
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
        std::lock_guard lock(mutex_);
        if (delegate_.expired()) {
            pending_.push_back(payload);
            return;
        }
    }
    post(payload);
}

bool PushService::deliverJSON(std::string_view text, std::string* error) {
    // Refused before it is read: no push service carries more, and a large one would only cost memory.
    if (text.size() > maxPayloadSize) {
        if (error)
            *error = "the payload is larger than " + std::to_string(maxPayloadSize) + " bytes";
        return false;
    }
    std::string failure;
    auto payload = fnd::parseJSON(text, &failure);
    // Both checks are needed: "[1]" is valid JSON and leaves no failure text, yet is not a
    // dictionary.
    if (!failure.empty() || !payload.isDictionary()) {
        if (error)
            *error = failure.empty() ? "the payload is not a JSON object" : failure;
        return false;
    }
    deliver(payload);
    return true;
}

std::optional<std::string> PushService::readPayloadFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Opened without blocking: a pipe without a writer would otherwise hold the open, and so the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat status {};
    // The check is made on the open descriptor, not the path, so the file examined is the very one
    // that is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // One byte more than allowed tells a full payload from one too large: a file of 4096 bytes
    // gives 4096, a file of 5000 gives 4097, which deliverJSON refuses.
    std::string text(maxPayloadSize + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
        // A signal may interrupt a read before any byte came; it is simply tried again. Short
        // reads are covered by adding up length.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may change errno.
            const int failure = errno;
            ::close(fd);
            return fail(std::strerror(failure));
        }
        if (got == 0)
            break;
        length += std::size_t(got);
    }
    ::close(fd);
    text.resize(length);
    return text;
}

} // namespace device
