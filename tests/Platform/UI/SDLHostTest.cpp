#include "Platform/UI/SDLHost.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Window.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace ui;

namespace {

// An X server of our own on a free display number, for the life of the test.
class Xvfb {
public:
    Xvfb() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        for (const char* path : candidates)
            if (std::filesystem::exists(path))
                m_binary = path;
        if (m_binary.empty())
            return;
        for (int display = 90 + getpid() % 50; display < 200; ++display) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
                continue;
            std::string name = ":" + std::to_string(display);
            const char* argv[] = {m_binary.c_str(), name.c_str(), "-screen", "0",
                                  "1280x1024x24",   "-nolisten",  "tcp",     nullptr};
            if (posix_spawn(&m_pid, m_binary.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
                0)
                return;
            // The server is another process: wait (in real time, briefly) for its socket to appear.
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::filesystem::exists(socket)) {
                m_display = name;
                return;
            }
            stop();
        }
    }
    ~Xvfb() { stop(); }
    const std::string& display() const { return m_display; }

private:
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    std::string m_binary;
    std::string m_display;
    pid_t m_pid = -1;
};

} // namespace

TEST(SDLHost, ShowsTheScreenInAWindowUnderXvfb) {
    Xvfb server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::Clock::setCurrent(clock);
    fnd::RunLoop::main().setClock(clock);
    {
        SDLHost host({Device::iPhone(), "test"});
        ASSERT_TRUE(host.isValid()) << host.error();
        auto window = std::make_shared<Window>(Screen::main().bounds());
        window->setBackgroundColor(Color::white());
        auto box = View::make(Rect(0, 0, 100, 100));
        box->setBackgroundColor(Color::rgb(1, 0, 0));
        window->addSubview(box);
        window->makeKeyAndVisible();
        EXPECT_TRUE(host.pump());
        gfx::ImagePtr shown = host.readPixels();
        ASSERT_TRUE(shown);
        double s = shown->scale();
        EXPECT_EQ(shown->pixel(int(50 * s), int(50 * s)), Color::rgb(1, 0, 0));
        EXPECT_EQ(shown->pixel(int(200 * s), int(300 * s)), Color::rgb(1, 1, 1));
        box->setBackgroundColor(Color::rgb(0, 0, 1));
        EXPECT_TRUE(host.pump());
        EXPECT_EQ(host.readPixels()->pixel(int(50 * s), int(50 * s)), Color::rgb(0, 0, 1));
    }
    fnd::Clock::setCurrent(nullptr);
    fnd::RunLoop::main().setClock(fnd::Clock::current());
}
