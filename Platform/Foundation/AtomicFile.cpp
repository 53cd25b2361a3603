/*
 * Replaces files so that readers find either the old content or the new one, reads files whole,
 * and removes temporaries left by interrupted writes. writeFileAtomically() fills a temporary
 * beside the target, syncs it, runs the test hook, renames it over the target and syncs the
 * folder. removeAtomicWriteLeftovers() finds such temporaries by the name built there and reads
 * the process id from it, so the two must change together.
 */
#include "Platform/Foundation/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <unistd.h>

namespace fnd {

namespace {

std::mutex hookMutex;
AtomicWriteHook& hook() {
    static AtomicWriteHook instance;
    return instance;
}

// Reads errno, so it must be called before any other call can change it.
std::string errnoText(std::string_view what, const std::string& path) {
    return fmt::format("{} {}: {}", what, path, std::strerror(errno));
}

bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

// write() may accept only part of the bytes or be interrupted by a signal; the loop goes on with
// what remains.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A bare file name has no parent path, so "." stands for the current folder.
std::string folderOf(const std::string& path) {
    const auto folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

void setAtomicWriteHookForTesting(AtomicWriteHook newHook) {
    std::lock_guard lock(hookMutex);
    hook() = std::move(newHook);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep names apart between processes and threads, and O_EXCL refuses a
    // name already taken. Lying in the target's folder keeps the rename within one file system.
    const std::string temporary =
        fmt::format("{}{}{}-{}", path, atomicTemporaryInfix, ::getpid(), counter.fetch_add(1));
    // The rename carries this mode along, so the target ends up readable and writable by its owner
    // only.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, errnoText("Cannot create", temporary));
    bool ok = writeAll(fd, bytes);
    std::string message = ok ? std::string() : errnoText("Cannot write", temporary);
    // The content must be on disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        message = errnoText("Cannot sync", temporary);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        message = errnoText("Cannot close", temporary);
    }
    if (ok) {
        // The hook is copied so that it runs without the lock and may itself set another hook.
        AtomicWriteHook current;
        {
            std::lock_guard lock(hookMutex);
            current = hook();
        }
        if (current && !current(temporary)) {
            ok = false;
            message = fmt::format("Cannot write {}: interrupted", temporary);
        }
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        message = errnoText("Cannot replace", path);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(error, std::move(message));
    }
    // The rename is durable only once the folder's entry is on disk.
    const std::string folder = folderOf(path);
    // The target is already replaced here, so failing to sync the folder is not reported as a
    // failed write.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::optional<std::string> readFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, errnoText("Cannot open", path));
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(error, errnoText("Cannot read", path));
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    // An empty file gives an empty string; nullopt means an error.
    return content;
}

void removeAtomicWriteLeftovers(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + std::string(atomicTemporaryInfix);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        // A write still running in a live process (another instance on the same file) is not a leftover.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // strtol stops at the hyphen, so "812-2" gives 812. Signal 0 only asks whether the process
        // exists, and EPERM means it does under another user. Zero and negative ids would address
        // process groups.
        if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            continue;
        std::filesystem::remove(entry.path(), ec);
    }
}

} // namespace fnd
