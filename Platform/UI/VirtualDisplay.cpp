/*
 * Runs Xvfb as a child process and learns its display number through a pipe. launch forks the
 * child and keeps the pipe's read end in numberPipe_; waitUntilReady takes that end over, so it
 * can succeed once per launch. stop, which the destructor also runs, closes an end not yet taken
 * and reaps the child.
 */
#include "Platform/UI/VirtualDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace ui {

VirtualDisplay::~VirtualDisplay() {
    stop();
}

std::optional<std::string> VirtualDisplay::start(const std::string& screen, std::string& why) {
    if (!launch(screen, why))
        return std::nullopt;
    return waitUntilReady(why);
}

bool VirtualDisplay::launch(const std::string& screen, std::string& why) {
    const char* program = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(program)) {
        why = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = "no pipe for the display";
        return false;
    }
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Ends with the process, however the process ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl call sends no signal; the changed parent id shows
        // it.
        if (getppid() != parent)
            _exit(1);
        // dup drops the close-on-exec flag, so this copy alone of the pipe survives execl.
        int out = dup(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        std::string fd = std::to_string(out);
        execl(program, program, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that dies gives end of file at once instead of a
    // full timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        why = "the display could not be started";
        return false;
    }
    numberPipe_ = fds[0];
    return true;
}

std::optional<std::string> VirtualDisplay::waitUntilReady(std::string& why) {
    if (numberPipe_ < 0) {
        why = "the display was not started";
        return std::nullopt;
    }
    int fds[] = {std::exchange(numberPipe_, -1)};
    // -displayfd: the server takes the first free display number and writes it once it accepts clients. A
    // process of its own to wait for, not a timer: give up after ten seconds.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop();
        why = "the display did not start";
        return std::nullopt;
    }
    // The bytes "3\n" give ":3".
    return ":" + number;
}

void VirtualDisplay::stop() {
    if (numberPipe_ >= 0)
        close(std::exchange(numberPipe_, -1));
    // After a failed fork pid_ is -1, and kill(-1) would signal every process it may.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace ui
