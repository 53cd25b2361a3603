/*
 * Works out where the application keeps its documents and caches and where the user's pictures and
 * videos lie. One Roots value behind a mutex holds the folder name and the paths that were set. An
 * empty path there means the default, which is worked out from the environment on each call and
 * not stored.
 */
#include "Platform/Foundation/Directories.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace fnd {

namespace {

struct Roots {
    std::mutex mutex;
    std::string folderName = "sarvik";
    std::string documents;
    std::string caches;
    std::string pictures;
    std::string videos;
};

Roots& roots() {
    static Roots instance;
    return instance;
}

std::string homeDirectory() {
    // An empty HOME counts as unset. Next comes the user's entry in the password database, then
    // the temporary directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::filesystem::temp_directory_path().string();
}

// XDG says a relative value is invalid and must be ignored.
std::string xdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return (std::filesystem::path(homeDirectory()) / fallbackUnderHome).string();
}

} // namespace

std::string applicationFolderName() {
    std::lock_guard lock(roots().mutex);
    return roots().folderName;
}

void setApplicationFolderName(std::string_view name) {
    std::lock_guard lock(roots().mutex);
    // An empty name restores the built-in one, so the default folders always have a name of their
    // own under the XDG roots.
    roots().folderName = name.empty() ? "sarvik" : std::string(name);
}

std::string documentsDirectory() {
    std::lock_guard lock(roots().mutex);
    // A path that was set is complete; the folder name is not added to it.
    if (!roots().documents.empty())
        return roots().documents;
    // Reads folderName directly because applicationFolderName() would lock the same non-recursive
    // mutex again.
    return (std::filesystem::path(xdgFolder("XDG_DATA_HOME", ".local/share")) / roots().folderName).string();
}

std::string cachesDirectory() {
    std::lock_guard lock(roots().mutex);
    if (!roots().caches.empty())
        return roots().caches;
    return (std::filesystem::path(xdgFolder("XDG_CACHE_HOME", ".cache")) / roots().folderName).string();
}

void setDocumentsDirectory(std::string_view path) {
    std::lock_guard lock(roots().mutex);
    roots().documents = std::string(path);
}

void setCachesDirectory(std::string_view path) {
    std::lock_guard lock(roots().mutex);
    roots().caches = std::string(path);
}

std::string picturesDirectory() {
    std::lock_guard lock(roots().mutex);
    // This folder belongs to the user and not to the application, so no folder name is added.
    return roots().pictures.empty() ? xdgFolder("XDG_PICTURES_DIR", "Pictures") : roots().pictures;
}

std::string videosDirectory() {
    std::lock_guard lock(roots().mutex);
    return roots().videos.empty() ? xdgFolder("XDG_VIDEOS_DIR", "Videos") : roots().videos;
}

void setPicturesDirectory(std::string_view path) {
    std::lock_guard lock(roots().mutex);
    roots().pictures = std::string(path);
}

void setVideosDirectory(std::string_view path) {
    std::lock_guard lock(roots().mutex);
    roots().videos = std::string(path);
}

} // namespace fnd
