/*
 * Keeps one credential store for the whole process, chosen on the first call of shared() and
 * returned unchanged afterwards, so a secret service that starts later is taken up only once
 * setShared() has been given null.
 */
#include "Platform/Device/Keychain.h"

#include "Platform/Device/FileKeychain.h"
#include "Platform/Device/SecretServiceKeychain.h"
#include "Platform/Foundation/Directories.h"

#include <mutex>

namespace device {

namespace {

std::mutex sharedMutex;
std::shared_ptr<Keychain>& sharedStorage() {
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}

} // namespace

std::shared_ptr<Keychain> Keychain::shared() {
    // Held while the store is chosen as well, so two first calls at the same moment cannot make
    // two stores.
    std::lock_guard lock(sharedMutex);
    auto& keychain = sharedStorage();
    if (!keychain) {
        keychain = secretServiceKeychain();
        if (!keychain)
            keychain = fileKeychain(defaultFilePath());
    }
    return keychain;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(sharedMutex);
    // Callers holding the earlier store keep it alive through their own pointers; later calls of
    // shared() see the new one.
    sharedStorage() = std::move(keychain);
}

std::shared_ptr<Keychain> Keychain::fileKeychain(std::string path) {
    return std::make_shared<FileKeychain>(std::move(path));
}

std::shared_ptr<Keychain> Keychain::secretServiceKeychain() {
    if (!SecretServiceKeychain::isRunning())
        return nullptr;
    return std::make_shared<SecretServiceKeychain>();
}

std::string Keychain::defaultFilePath() {
    return fnd::documentsDirectory() + "/Keychain/credentials.json";
}

} // namespace device
