// Runs the built program in a folder of the test's own, as a user would from a shell: its arguments, extra
// environment entries, its output (standard output and error together) in output.txt of the folder.
#pragma once

#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace programrun {

inline std::filesystem::path makeFolder() {
    auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / ("sarvik-" + fnd::makeUuidString());
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A loopback port on which nothing answers for the object's life: bound, so that no other program (an
// organiser-server stand-in started by hand, another test's) can listen there, and never listening, so that a
// connection to it is refused at once.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // 0 when no port could be had.
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Writes the shipped configuration to `path` with its servers moved from 127.0.0.1:8642 (where a stand-in
// started by hand listens, whose ads, updates and sign-ins would change a run) to `host`.
inline void writeConfigWithServersAt(const std::filesystem::path& path, const std::string& host) {
    const std::string shipped = "127.0.0.1:8642";
    std::string plist = readText(SARVIK_SOURCE_DIR "/Resources/Info.plist");
    for (std::size_t at = plist.find(shipped); at != std::string::npos;
         at = plist.find(shipped, at + host.size()))
        plist.replace(at, shipped.size(), host);
    std::ofstream(path) << plist;
}

// The shipped configuration with its servers moved to a port of this test process's own on which nothing
// answers, for the program runs that name no configuration of their own (see start()). Written once, and
// removed with the process.
inline const std::filesystem::path& closedServersConfig() {
    struct ClosedServers {
        ClosedPort port;
        std::filesystem::path config;
        ClosedServers() {
            const auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP"));
            std::filesystem::create_directories(folder);
            config = folder / ("closed-servers-" + fnd::makeUuidString() + ".plist");
            writeConfigWithServersAt(config, port.host());
        }
        ~ClosedServers() {
            std::error_code error;
            std::filesystem::remove(config, error);
        }
    };
    static const ClosedServers servers;
    return servers.config;
}

// Starts the program (another one, given) with the arguments in `folder`, with extra environment entries; its
// process, or -1. The program, given no configuration (--config), runs on the shipped one with its servers
// moved to a port on which nothing answers (closedServersConfig()): whatever listens where the shipped one
// points (an organiser-server stand-in started by hand on the machine) gives it no ads, updates or sign-ins.
inline pid_t start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   std::vector<std::string> environment = {}, const std::string& program = SARVIK_PROGRAM) {
    // The browser engine's script library runs the program's instrumented shared-pointer code on types the
    // type check cannot see: the program gets the tests' suppressions of that.
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    environment.push_back(std::string("UBSAN_OPTIONS=") + (ubsan ? ubsan : "") +
                          ":suppressions=" SARVIK_SOURCE_DIR "/tests/UBSanSuppressions.txt");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : environment)
            replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& entry : environment)
        env.push_back(entry);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    if (program == SARVIK_PROGRAM &&
        std::find(arguments.begin(), arguments.end(), "--config") == arguments.end()) {
        args.push_back("--config");
        args.push_back(closedServersConfig().string());
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = (folder / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    std::filesystem::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for the program to end: its exit status, or 128 + the signal that ended it.
inline int finish(pid_t pid) {
    if (pid <= 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end: its exit status.
inline int run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
               const std::vector<std::string>& environment = {},
               const std::string& program = SARVIK_PROGRAM) {
    return finish(start(arguments, folder, environment, program));
}

} // namespace programrun
