/*
 * Starts child processes with posix_spawnp and works out from the desktop's association files
 * whether a URL scheme has an application. Both launchers turn the argument strings into a C
 * array, set up the child's standard streams and collect its exit status through waitFor, one on a
 * detached thread and the other in the caller. The scheme lookup is independent of them: it
 * validates the scheme, builds the list of files, scans them line by line and keeps the answer in
 * a map shared by all threads under one mutex.
 */
#include "Platform/Foundation/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace fnd {

namespace {

// The pointers borrow the strings' own storage, so argv must outlive the result and stay
// unmodified until the spawn returns. The closing null is how posix_spawnp finds the end.
std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS, or -1 when waitpid fails
// for a reason other than an interrupting signal.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

// Standard input (and, when asked, standard error) from /dev/null.
void quietActions(posix_spawn_file_actions_t& actions, bool quietErrors) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quietErrors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
}

} // namespace

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    quietActions(actions, false);
    auto pointers = argumentPointers(argv);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;
    // Without a wait the ended child would stay a zombie for as long as this process lives. The
    // pid is captured by value because this function returns first.
    std::thread([pid] { waitFor(pid); }).detach();
    return true;
}

std::optional<std::string> runAndCapture(const std::vector<std::string>& argv) {
    if (argv.empty())
        return std::nullopt;
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of programs started meanwhile by other threads; a stray
    // copy of the write end would hold back the end of file. The copy dup2 makes as standard
    // output does not inherit the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    quietActions(actions, true);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    auto pointers = argumentPointers(argv);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    // The parent must drop its own write end before reading, or read would never report end of
    // file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (result != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    // Waited for only after the output is drained: a child that fills the pipe blocks until
    // someone reads, so waiting first could hang both.
    int status = waitFor(pid);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

bool isURLScheme(const std::string& scheme) {
    return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
           std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '+' || c == '-' || c == '.';
           });
}

namespace {

// A variable that is set but empty counts as unset.
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Empty entries are dropped: "/a::/b" gives "/a" and "/b". The last entry sets start to size + 1,
// which ends the loop.
std::vector<std::string> splitPaths(const std::string& list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            paths.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

// The files the desktop's associations are kept in, most important first (the XDG MIME applications
// lists, then the caches the desktop files' installation writes).
std::vector<std::string> associationFiles() {
    const std::string home = environmentOr("HOME", "");
    std::vector<std::string> files;
    std::vector<std::string> config = {environmentOr("XDG_CONFIG_HOME", home + "/.config")};
    for (auto& dir : splitPaths(environmentOr("XDG_CONFIG_DIRS", "/etc/xdg")))
        config.push_back(dir);
    for (const auto& dir : config)
        files.push_back(dir + "/mimeapps.list");
    std::vector<std::string> data = {environmentOr("XDG_DATA_HOME", home + "/.local/share")};
    for (auto& dir : splitPaths(environmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        data.push_back(dir);
    for (const char* name : {"mimeapps.list", "defaults.list", "mimeinfo.cache"})
        for (const auto& dir : data)
            files.push_back(dir + "/applications/" + name);
    return files;
}

// Whether one of the files names an application for the type: "type=app.desktop;..." in a section that adds
// or sets associations (not in one that removes them).
bool filesNameHandler(const std::vector<std::string>& files, const std::string& type) {
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        bool removing = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.front() == '[') {
                removing = line.rfind("[Removed Associations]", 0) == 0;
                continue;
            }
            // The length test comes first so that the index is valid. Requiring "=" right after
            // the type keeps "x-scheme-handler/http" from matching a line for
            // "x-scheme-handler/https".
            if (removing || line.size() <= type.size() || line.compare(0, type.size(), type) != 0 ||
                line[type.size()] != '=')
                continue;
            // A value of only blanks and semicolons, as in "type=;", names no application.
            if (line.find_first_not_of(" \t;", type.size() + 1) != std::string::npos)
                return true;
        }
    }
    return false;
}

std::mutex handlersMutex;
std::map<std::string, bool>& knownHandlers() {
    static std::map<std::string, bool> known;
    return known;
}

} // namespace

bool desktopHasHandlerForScheme(const std::string& scheme) {
    if (!isURLScheme(scheme))
        return false;
    // Held through the file reading too, so a second thread asking meanwhile waits and finds the
    // stored answer.
    std::lock_guard lock(handlersMutex);
    auto& known = knownHandlers();
    auto found = known.find(scheme);
    if (found != known.end())
        return found->second;
    // Read in place rather than asked of xdg-mime: the script starts a dozen processes, which kept the first
    // screen with an address (a card's e-mail row) from opening for up to a second.
    bool has = filesNameHandler(associationFiles(), "x-scheme-handler/" + scheme);
    // A "no" is stored as well, so an application installed later goes unnoticed until
    // forgetDesktopHandlers runs.
    known[scheme] = has;
    return has;
}

void forgetDesktopHandlers() {
    std::lock_guard lock(handlersMutex);
    knownHandlers().clear();
}

} // namespace fnd
