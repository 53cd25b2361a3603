#include "Platform/Device/FileKeychain.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <sys/stat.h>

namespace device {

namespace {

// The file holds {"<service>": {"<account>": "<password>"}}. A damaged file reads as empty, so that a new
// password can still be saved; the damaged one is kept aside rather than lost.
fnd::Value readStore(const std::string& path) {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return fnd::Value::dictionary();
    std::string error;
    auto text = fnd::readFile(path, &error);
    if (text) {
        auto value = fnd::parseJSON(*text, &error);
        if (value.isDictionary())
            return value;
    }
    fnd::log("Credential file {} is unreadable; set aside", path);
    std::error_code ignored;
    std::filesystem::rename(path, path + ".damaged", ignored);
    return fnd::Value::dictionary();
}

bool makePrivateFolder(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        fnd::log("Could not create the credential folder {}: {}", folder.string(), error.message());
        return false;
    }
    // The folder is the user's alone, whatever the umask made of it.
    if (::chmod(folder.c_str(), 0700) != 0) {
        fnd::log("Could not restrict the credential folder {}", folder.string());
        return false;
    }
    return true;
}

bool writeStore(const std::string& path, const fnd::Value& store) {
    if (!makePrivateFolder(path))
        return false;
    std::string error;
    // The temporary file is created with mode 0600 and renamed over the old one.
    if (!fnd::writeFileAtomically(path, store.toJSON(), &error)) {
        fnd::log("Could not save the credential file {}: {}", path, error);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    return true;
}

} // namespace

bool FileKeychain::setPassword(std::string_view service, std::string_view account,
                               std::string_view password) {
    std::lock_guard lock(mutex_);
    auto store = readStore(path_);
    fnd::Value entries = store[service].isDictionary() ? store[service] : fnd::Value::dictionary();
    entries.set(account, fnd::Value(password));
    store.set(service, entries);
    return writeStore(path_, store);
}

std::optional<std::string> FileKeychain::password(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const auto store = readStore(path_);
    const auto& value = store[service][account];
    if (!value.isText())
        return std::nullopt;
    return std::string(value.asText());
}

bool FileKeychain::removePassword(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    auto store = readStore(path_);
    if (!store[service][account].isText())
        return true;
    fnd::Value entries = store[service];
    entries.remove(account);
    if (entries.empty())
        store.remove(service);
    else
        store.set(service, entries);
    return writeStore(path_, store);
}

} // namespace device
