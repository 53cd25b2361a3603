// The window's inputs keep the display server's times: a busy program reads a whole gesture's events at once,
// and the gesture is still as quick as the hand made it. The X server's headers come with SDL's system
// events: this file is compiled on its own.
#include "Platform/UI/Driver.h"
#include "Platform/UI/SDLHost.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"
#include "tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL_syswm.h>

using namespace ui;

namespace {

// The display and SDL's video driver for the test's life, the old ones put back after.
class SDLHostInputDisplay {
public:
    explicit SDLHostInputDisplay(const std::string& display) {
        set("DISPLAY", display);
        set("SDL_VIDEODRIVER", "x11");
    }
    ~SDLHostInputDisplay() {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What SDL's X11 driver queues for one pointer event of the server: the server's event, then the mouse event
// SDL makes of it.
void pushPointer(int type, unsigned long serverTime, int x, int y) {
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.type = type;
    if (type == MotionNotify)
        message.msg.x11.event.xmotion.time = serverTime;
    else
        message.msg.x11.event.xbutton.time = serverTime;
    SDL_Event system{};
    system.type = SDL_SYSWMEVENT;
    system.syswm.msg = &message;
    ASSERT_EQ(SDL_PushEvent(&system), 1) << SDL_GetError();
    SDL_Event e{};
    if (type == MotionNotify) {
        e.type = SDL_MOUSEMOTION;
        e.motion.which = 0;
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = type == ButtonPress ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == ButtonPress ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

} // namespace

// A third of a page on a strip that pages, in a tenth of a second (a flick, which turns the page by its
// speed) or in a second (a slow drag, which does not). The events of each reach the window in one pass, as
// when the program was busy while they came: the flick turns the page and the drag does not, as when the
// events come one by one. Stamped when they were handled, all were a few milliseconds apart, and both turned
// it.
TEST(SDLHostInputTest, AGestureReadInOnePassKeepsTheServersTimes) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    SDLHostInputDisplay display(server.display());
    for (const unsigned long spacing : {25ul, 250ul}) {
        SCOPED_TRACE(spacing);
        // The window runs on the real clock, as the program in a window does.
        Driver driver(Driver::Options{Device::iPhone(), false});
        ui::Window& window = driver.mainWindow();
        auto strip = View::make<ScrollView>(Rect(0, 468, 320, 100));
        strip->setContentSize({960, 100});
        strip->setPagingEnabled(true);
        window.addSubview(strip);
        SDLHost host({Device::iPhone(), "SDLHostInputTest"});
        ASSERT_TRUE(host.isValid()) << host.error();
        ASSERT_TRUE(host.pump());

        const unsigned long start = 100000;
        pushPointer(ButtonPress, start, 250, 518);
        for (int step = 1; step <= 4; ++step)
            pushPointer(MotionNotify, start + spacing * step, 250 - 25 * step, 518);
        pushPointer(ButtonRelease, start + spacing * 4, 150, 518);
        ASSERT_TRUE(host.pump());
        EXPECT_FALSE(host.isTouching());
        // The strip comes to rest on its own (real time: a second at most).
        for (int pass = 0; pass < 200 && ScrollView::movingCount() > 0; ++pass) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            host.pump();
        }
        EXPECT_EQ(ScrollView::movingCount(), 0u);
        EXPECT_EQ(strip->contentOffset().x, spacing == 25 ? 320 : 0);
    }
}
