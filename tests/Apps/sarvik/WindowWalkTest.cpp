// The application in its real window under an X server of the test's own, driven as a person drives it:
// clicks and keys go through the X server (XTest) while the window's own loop runs. The walk first runs
// headless, whose transcript says where each tap went; the window then gets the same clicks and keys, and
// each screen it shows is compared with the headless screenshot of the same step.
#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"
#include "tests/Apps/sarvik/ProgramRun.h"
#include "tests/Apps/sarvik/ShippedDemo.h"
#include "tests/Apps/sarvik/XSession.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/XvfbServer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// One step of the walk, as the headless script says it ("tap Label", "tap 10,20", "type text",
// "swipe 600,958 100,958" or "wheel 160,300 4"), and the name of the picture taken once the application has
// come to rest. A step may also name a part of the window (in points) that must show what the golden picture
// of the same name shows, whatever the headless run painted.
struct WalkStep {
    std::string step;
    std::string picture;
    // A step that starts a video: the stand-in's address the player asks for once it plays, looked for in
    // place of comparing the picture (the window's frame is another than the headless one).
    std::string playing = {};
    gfx::Rect golden{};
};

const std::filesystem::path kGoldenFolder =
    std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Apps/sarvik/golden";

// The part of a picture of the window (one pixel a point).
gfx::ImagePtr cropped(const gfx::Image& image, const gfx::Rect& part) {
    gfx::BitmapContext context(part.size);
    context.drawImage(image, {-part.x(), -part.y(), double(image.pixelWidth()), double(image.pixelHeight())});
    return context.makeImage();
}

// The lines "settled N" the program in the window writes to a pipe of the test's each time it comes to rest.
class SettledPipe {
public:
    // Opened for writing too, so that reading never sees an end before the program opens its side.
    explicit SettledPipe(const std::filesystem::path& path) {
        if (mkfifo(path.c_str(), 0600) == 0)
            fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    }
    ~SettledPipe() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // The last line read, for failure messages.
    const std::string& last() const { return last_; }

    // Reads until the program says it is at rest with at least `inputs` of its input taken. False once the
    // program has ended, or when it says nothing for a minute: a limit on a program that hangs, not a wait.
    bool waitFor(std::uint64_t inputs, pid_t program) {
        for (int silent = 0;;) {
            for (std::size_t end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.rfind("settled ", 0) != 0)
                    continue;
                last_ = line;
                if (std::stoull(line.substr(8)) >= inputs)
                    return true;
            }
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) {
                // Looked at without collecting it: the test collects the program's status itself.
                siginfo_t ended{};
                if (++silent >= 60 ||
                    (waitid(P_PID, id_t(program), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                     ended.si_pid == program))
                    return false;
                continue;
            }
            char chunk[256];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0)
                buffer_.append(chunk, std::size_t(n));
            else if (n < 0 && errno != EAGAIN)
                return false;
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
    std::string last_;
};

// A home whose demo disclaimer was accepted before: the menu follows the splash and the sponsor.
void prepareWalkHome(const std::filesystem::path& home) {
    std::string title = "Welcome", content = "This demo event is imaginary: every name in it is invented.";
    fnd::Value defaults =
        fnd::Value::dictionary({{"HVSplashViewControllerDisclaimerCheck", crypto::md5Hex(title + content)}});
    std::filesystem::create_directories(home);
    ASSERT_TRUE(fnd::writePropertyList(defaults, home / "defaults.plist"));
}

// The headless picture (at the device's scale) brought to the window's pixels (one for each point).
gfx::ImagePtr atWindowSize(const gfx::Image& image, const testsupport::XSession& x) {
    gfx::BitmapContext context({double(x.width()), double(x.height())});
    context.drawImage(image, {0, 0, double(x.width()), double(x.height())});
    return context.makeImage();
}

// The measure of imageMatches (every channel of 99.5% of the pixels within 10/255), on the pictures' memory:
// the window is looked at many times a second while a map moves.
bool looksAlike(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const unsigned char *pa = cairo_image_surface_get_data(a.surface()),
                        *pb = cairo_image_surface_get_data(b.surface());
    const int sa = cairo_image_surface_get_stride(a.surface()),
              sb = cairo_image_surface_get_stride(b.surface());
    long off = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth() * 4; x += 4)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(pa[y * sa + x + c]) - int(pb[y * sb + x + c])) > 10) {
                    ++off;
                    break;
                }
    return off * 1000 <= long(a.pixelWidth()) * a.pixelHeight() * 5;
}

// Runs the walk headless and then in a window on the device, comparing the screens step by step.
void walkInTheWindowAsHeadless(const std::string& device, const std::vector<WalkStep>& steps) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto folder = programrun::makeFolder();
    // The video player of the demo's videos: the stand-in, named by the shipped configuration.
    std::string standInError;
    auto standIn = shippeddemo::startStandIn(standInError);
    ASSERT_TRUE(standIn) << standInError;
    shippeddemo::writeMovedPlayer(*standIn, folder / "Info.plist");

    // Headless: every step followed by a second of the virtual clock and a screenshot. Both runs are on the
    // shipped configuration with its servers moved to a port on which nothing answers (programrun::start): a
    // stand-in listening where the shipped one points would give them ads (a banner over the menu's strip,
    // taking the swipe meant for the strip) and updates, each run its own.
    std::ostringstream script;
    script << "launch\nmenu\nwait 1\nscreenshot menu.png\n";
    for (const WalkStep& step : steps)
        script << step.step << "\nwait 1\nscreenshot " << step.picture << ".png\n";
    std::ofstream(folder / "walk.txt") << script.str();
    prepareWalkHome(folder / "headless");
    const int headless =
        programrun::run({"--headless", "--script", "walk.txt", "--home", (folder / "headless").string(),
                         "--device", device, "--config", (folder / "Info.plist").string()},
                        folder);
    const std::string transcript = programrun::readText(folder / "output.txt");
    ASSERT_EQ(headless, 0) << transcript;
    std::ofstream(folder / "headless.txt") << transcript;
    // Where each tap went, in the order of the steps. A click lands where it is sent, and nothing more: a
    // headless tap that first scrolled what it taps into sight is a step the window cannot follow.
    std::vector<gfx::Point> taps;
    const std::regex tapped(R"(ok \d+: (tap .*) \(at (-?[\d.]+),(-?[\d.]+)(; scrolled into sight first)?\))");
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), tapped), end; it != end; ++it) {
        ASSERT_FALSE((*it)[4].matched)
            << "the headless \"" << (*it)[1]
            << "\" scrolled what it taps into sight first, which a click does not:\n"
            << transcript;
        taps.push_back({std::stod((*it)[2]), std::stod((*it)[3])});
    }

    // The window, on a home of its own that starts as the headless one did.
    prepareWalkHome(folder / "window");
    SettledPipe settled(folder / "settled");
    ASSERT_TRUE(settled.isOpen());
    const pid_t program =
        programrun::start({"--home", (folder / "window").string(), "--device", device, "--report-settled",
                           "settled", "--config", (folder / "Info.plist").string()},
                          folder, {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"});
    ASSERT_GT(program, 0);
    auto output = [&] { return programrun::readText(folder / "output.txt"); };
    bool walked = [&] {
        testsupport::XSession x(server.display());
        EXPECT_TRUE(x.isOpen()) << x.error();
        if (!x.isOpen() || !settled.waitFor(0, program) || !x.findWindow("Sarvik")) {
            ADD_FAILURE() << "the window did not come to rest on the menu\n" << output();
            return false;
        }
        auto compare = [&](const std::string& name) {
            auto headlessPicture = gfx::Image::fromFile((folder / (name + ".png")).string());
            gfx::ImagePtr expected = headlessPicture ? atWindowSize(*headlessPicture, x) : nullptr;
            // A map goes on drawing at rest, its pins and route moving through a few looks on its own frame
            // count: the window shows the look the headless picture caught within a few of its frames.
            gfx::ImagePtr shown;
            for (int look = 0; look < 400 && expected; ++look) {
                shown = x.capture();
                if (!shown || looksAlike(*shown, *expected))
                    break;
            }
            EXPECT_TRUE(shown) << name;
            if (!shown)
                return false;
            auto result =
                imageMatches(*shown, expected, folder / "seen", name, (folder / (name + ".png")).string());
            EXPECT_TRUE(result) << device << ", " << name;
            return bool(result);
        };
        if (!compare("menu"))
            return false;
        std::uint64_t inputs = 0;
        std::size_t tap = 0;
        for (const WalkStep& step : steps) {
            const std::size_t played = step.playing.empty() ? 0 : standIn->requests(step.playing).size();
            const std::string command = step.step.substr(0, step.step.find(' '));
            const std::string argument = step.step.substr(command.size() + 1);
            int fromX = 0, fromY = 0, toX = 0, toY = 0;
            if (command == "tap") {
                if (tap >= taps.size()) {
                    ADD_FAILURE() << "the headless transcript says nothing of where \"" << argument
                                  << "\" is";
                    return false;
                }
                x.click(int(std::lround(taps[tap].x)), int(std::lround(taps[tap].y)));
                ++tap;
                inputs += 2;
            } else if (command == "type" && x.type(argument)) {
                inputs += 2 * argument.size();
            } else if (command == "wheel" &&
                       std::sscanf(argument.c_str(), "%d,%d %d", &fromX, &fromY, &toX) == 3) {
                // Each notch is one input the window takes.
                x.wheel(fromX, fromY, toX);
                inputs += std::uint64_t(std::abs(toX));
            } else if (command == "swipe" &&
                       std::sscanf(argument.c_str(), "%d,%d %d,%d", &fromX, &fromY, &toX, &toY) == 4) {
                // As the headless swipe: ten moves over a quarter of a second.
                x.drag(fromX, fromY, toX, toY, 10, 25);
                inputs += 2;
            } else {
                ADD_FAILURE() << "no way to send \"" << step.step << "\" through the X server";
                return false;
            }
            if (!settled.waitFor(inputs, program)) {
                ADD_FAILURE() << "the window did not come to rest after " << step.picture << " with "
                              << inputs << " inputs taken (it last said \"" << settled.last() << "\")\n"
                              << output();
                return false;
            }
            if (!step.playing.empty()) {
                // The stand-in wakes this loop with each request it takes.
                if (!fnd::RunLoop::main().runUntil(
                        [&] { return standIn->requests(step.playing).size() > played; }, 60)) {
                    ADD_FAILURE() << "the window's video did not play after " << step.picture << "\n"
                                  << output();
                    return false;
                }
                continue;
            }
            if (!compare(step.picture))
                return false;
            if (!step.golden.isEmpty()) {
                gfx::ImagePtr shown = x.capture();
                EXPECT_TRUE(shown && imageMatchesGolden(cropped(*shown, step.golden), kGoldenFolder,
                                                        "WindowWalkTest", step.picture))
                    << device << ", " << step.picture;
            }
        }
        return true;
    }();
    // Closing the window ends the program; a crash on the way, or a fault the sanitisers found, shows here.
    kill(program, SIGTERM);
    const int status = programrun::finish(program);
    EXPECT_EQ(status, 0) << output();
    if (walked && status == 0)
        std::filesystem::remove_all(folder);
}

} // namespace

// Menu entries, a hall map (opened by a click, its GL work run by the window's own loop) with a route between
// two booths, zoomed by the wheel, a list down to an exhibitor's card, the sign-in form with an address typed
// into it, and back; a demo video that plays on the browser engine in the window.
TEST(WindowWalkPhone, ThePathsLookInTheWindowAsTheyDoHeadless) {
    walkInTheWindowAsHeadless("iphone", {{"tap Map", "maps"},
                                         {"tap \"Hall 1\"", "hall"},
                                         {"tap 127,274", "booth"},
                                         {"tap Start", "start"},
                                         {"tap 292,180", "second-booth"},
                                         {"tap End", "route"},
                                         // The wheel zooms about the pointer: booth 1-44's number, large.
                                         {"wheel 160,300 4", "route-zoomed", {}, {185, 285, 110, 50}},
                                         {"tap back", "maps-again"},
                                         {"tap home", "menu-again"},
                                         {"tap Exhibitors", "categories"},
                                         {"tap Materials", "materials"},
                                         {"tap \"Quilu services\"", "exhibitors"},
                                         {"tap \"Bequi Robotics\"", "card"},
                                         {"tap back", "exhibitors-again"},
                                         {"tap home", "menu-after-card"},
                                         {"tap \"My agenda\"", "sign-in"},
                                         {"tap E-mail", "address-field"},
                                         {"type visitor", "address-typed"},
                                         {"tap close", "menu-after-sign-in"},
                                         {"tap Media", "media"},
                                         {"tap VIDEOS", "videos"},
                                         {"tap \"Day 1\"", "video-days"},
                                         {"tap Afternoon", "video-afternoon"},
                                         {"tap \"Movie 6\"", "video", "/web/playing/fair"},
                                         {"tap home", "menu-after-video"}});
}

// The same paths in the iPad's panels and popovers; the menu's bar turns a page to reach the agenda.
TEST(WindowWalkPad, ThePathsLookInTheWindowAsTheyDoHeadless) {
    walkInTheWindowAsHeadless("ipad", {{"tap Map", "maps"},
                                       {"tap \"Hall 1\"", "hall"},
                                       {"tap 230,456", "booth"},
                                       {"tap Start", "start"},
                                       {"tap 614,266", "second-booth"},
                                       {"tap End", "route"},
                                       {"tap Exhibitors", "categories"},
                                       {"tap Materials", "materials"},
                                       {"tap \"Quilu services\"", "exhibitors"},
                                       {"tap \"Bequi Robotics\"", "card"},
                                       {"swipe 600,958 100,958", "menu-second-page"},
                                       {"tap \"My agenda\"", "sign-in"},
                                       {"tap E-mail", "address-field"},
                                       {"type visitor", "address-typed"},
                                       {"tap close", "menu-after-sign-in"}});
}
