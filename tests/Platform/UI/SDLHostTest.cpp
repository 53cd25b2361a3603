#include "Platform/UI/SDLHost.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Window.h"
#include "tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>

using namespace ui;

namespace {

// Sets environment entries for the test's life and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> entries) {
        for (const auto& [name, value] : entries) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            ::setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A view that paints itself one colour and turns blue when tapped.
class TapTarget : public View {
public:
    using View::View;
    void touchesBegan(const Touches& touches, const Event&) override {
        began = touches.front()->locationInView(this);
    }
    void touchesEnded(const Touches& touches, const Event&) override {
        ended = touches.front()->locationInView(this);
        setBackgroundColor(Color::rgb(0, 0, 1));
    }
    std::optional<Point> began, ended;
};

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.which = 0; // the mouse, not a touch turned into a mouse
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Channels 0..255 of a pixel (the window's pixels are opaque).
std::array<int, 3> rgb(const gfx::Image& image, Point p) {
    double scale = image.scale();
    Color::RGBA c = image.pixel(int(p.x * scale), int(p.y * scale)).rgba();
    return {int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
}

} // namespace

TEST(SDLHostTest, AWindowUnderXvfbShowsTheSceneAndTurnsAClickIntoATouch) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    ScopedEnvironment environment({{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", "x11"}});

    Driver driver;
    Window& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    auto target = std::make_shared<TapTarget>(Rect{20, 40, 120, 100});
    target->setBackgroundColor(Color::rgb(1, 0, 0));
    window.addSubview(target);
    auto label = std::make_shared<Label>(Rect{20, 200, 280, 40});
    label->setText("Hello from the window");
    label->setBackgroundColor(Color::rgb(0, 0.5, 0));
    window.addSubview(label);

    SDLHost host({Device::iPhone(), "SDLHostTest"});
    ASSERT_TRUE(host.isValid()) << host.error();
    // Work waiting for the first frame runs on the turn after it is shown, once.
    int afterFirstFrame = 0;
    Application::shared().afterNextFrame([&] { ++afterFirstFrame; });
    EXPECT_TRUE(host.pump());
    EXPECT_EQ(afterFirstFrame, 0);
    for (int frame = 1; frame < 3; ++frame)
        EXPECT_TRUE(host.pump());
    EXPECT_EQ(afterFirstFrame, 1);

    gfx::ImagePtr shown = host.readPixels();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), Screen::main().bounds().size);
    EXPECT_EQ(rgb(*shown, {80, 90}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(*shown, {200, 120}), (std::array<int, 3>{255, 255, 255}));
    // The label's background, and somewhere on it darker pixels of its text.
    EXPECT_EQ(rgb(*shown, {290, 235}), (std::array<int, 3>{0, 128, 0}));
    int textPixels = 0;
    for (int x = 24; x < 200; ++x)
        for (int y = 205; y < 235; ++y)
            textPixels += rgb(*shown, {double(x), double(y)})[1] < 100;
    EXPECT_GT(textPixels, 50);

    // A click of the mouse arrives as a touch in the view under it, in the view's own coordinates.
    pushMouse(SDL_MOUSEBUTTONDOWN, 70, 90);
    pushMouse(SDL_MOUSEBUTTONUP, 70, 90);
    EXPECT_TRUE(host.pump());
    ASSERT_TRUE(target->began);
    ASSERT_TRUE(target->ended);
    EXPECT_EQ(*target->began, (Point{50, 50}));
    EXPECT_EQ(*target->ended, (Point{50, 50}));
    // And what it changed is on the screen after the next frame.
    EXPECT_TRUE(host.pump());
    shown = host.readPixels();
    ASSERT_TRUE(shown);
    EXPECT_EQ(rgb(*shown, {80, 90}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(*shown, {200, 120}), (std::array<int, 3>{255, 255, 255}));
}

// The map draws with EGL contexts on the main thread, between the window's frames: the window must leave the
// thread free to make them current, before and after it shows a frame.
TEST(SDLHostTest, GLContextsAreMadeCurrentBetweenTheWindowsFrames) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    // An environment that asks for an accelerated window does not change that.
    ScopedEnvironment environment(
        {{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_FRAMEBUFFER_ACCELERATION", "1"}});
    Driver driver;
    driver.mainWindow().setBackgroundColor(Color::white());
    SDLHost host({Device::iPhone(), "SDLHostTest"});
    ASSERT_TRUE(host.isValid()) << host.error();
    ASSERT_TRUE(host.pump());

    auto context = gl::Context::create();
    ASSERT_TRUE(context);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(context->makeCurrent()) << "frame " << frame;
        const gl::Functions& gl = gl::functions();
        GLuint framebuffer = 0, colour = 0;
        gl.GenFramebuffersOES(1, &framebuffer);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl.GenRenderbuffersOES(1, &colour);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 4, 4);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      colour);
        gl.ClearColor(frame, 1 - frame, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], frame * 255);
        EXPECT_EQ(pixel[1], 255 - frame * 255);
        gl.DeleteRenderbuffersOES(1, &colour);
        gl.DeleteFramebuffersOES(1, &framebuffer);
        // The window shows a frame while the context is current, and again with none current.
        driver.mainWindow().setBackgroundColor(frame ? Color::white() : Color::black());
        ASSERT_TRUE(host.pump());
        gl::Context::clearCurrent();
        driver.mainWindow().setBackgroundColor(Color::rgb(0, 0, 1));
        ASSERT_TRUE(host.pump());
    }
}

TEST(SDLHostTest, AnInputMethodsComposingTextReachesTheFirstResponderAsMarkedText) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    ScopedEnvironment environment({{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", "x11"}});

    // Writes down what the input system hands it.
    struct Input : View {
        std::vector<std::string> heard;
        bool canBecomeFirstResponder() const override { return true; }
        void setMarkedText(const std::string& text, std::size_t location, std::size_t length) override {
            heard.push_back("marked " + text + " " + std::to_string(location) + "," + std::to_string(length));
        }
        void insertText(const std::string& text) override { heard.push_back("insert " + text); }
    };
    Driver driver;
    Window& window = driver.mainWindow();
    auto input = std::make_shared<Input>();
    window.addSubview(input);
    window.setFirstResponder(input.get());

    SDLHost host({Device::iPhone(), "SDLHostTest"});
    ASSERT_TRUE(host.isValid()) << host.error();
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof(e.edit.text), "%s", "ka");
    e.edit.start = 2;
    e.edit.length = 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    std::snprintf(commit.text.text, sizeof(commit.text.text), "%s", "\xE3\x81\x8B");
    ASSERT_EQ(SDL_PushEvent(&commit), 1) << SDL_GetError();
    EXPECT_TRUE(host.pump());
    EXPECT_EQ(input->heard, (std::vector<std::string>{"marked ka 2,0", "insert \xE3\x81\x8B"}));
    window.setFirstResponder(nullptr);
}
