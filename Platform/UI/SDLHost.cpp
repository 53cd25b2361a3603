#include "Platform/UI/SDLHost.h"
#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/ZoomInput.h"

#include <SDL.h>
#include <cairo.h>
#include <cmath>
#include <dlfcn.h>
#include <optional>
#include <set>
#include <utility>
// Last: the display server's headers (X11's, through SDL's), whose macros stay out of the other files'
// batches (this file is compiled on its own).
#include <SDL_syswm.h>

namespace ui {

namespace {

// The functions the host calls, by name.
#define SARVIK_SDL_FUNCTIONS(X)                                                                              \
    X(SDL_CreateRenderer)                                                                                    \
    X(SDL_CreateTexture)                                                                                     \
    X(SDL_CreateWindow)                                                                                      \
    X(SDL_DestroyRenderer)                                                                                   \
    X(SDL_DestroyTexture)                                                                                    \
    X(SDL_DestroyWindow)                                                                                     \
    X(SDL_EventState)                                                                                        \
    X(SDL_GetError)                                                                                          \
    X(SDL_GetRendererOutputSize)                                                                             \
    X(SDL_GetTouchDeviceType)                                                                                \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_PollEvent)                                                                                         \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_RenderClear)                                                                                       \
    X(SDL_RenderCopy)                                                                                        \
    X(SDL_RenderPresent)                                                                                     \
    X(SDL_RenderReadPixels)                                                                                  \
    X(SDL_SetHint)                                                                                           \
    X(SDL_SetHintWithPriority)                                                                               \
    X(SDL_SetWindowSize)                                                                                     \
    X(SDL_StartTextInput)                                                                                    \
    X(SDL_UpdateTexture)                                                                                     \
    X(SDL_WaitEventTimeout)

struct SDLLibrary {
    SARVIK_SDL_FUNCTIONS(SARVIK_DYNAMIC_MEMBER)
    std::string error;

    // Loaded once for the process and never unloaded.
    static const SDLLibrary& shared() {
        static const SDLLibrary library = load();
        return library;
    }
    bool isLoaded() const {
        return error.empty();
    }

private:
    static SDLLibrary load() {
        SDLLibrary library;
        if (void* handle = ::fnd::dynamic::open(::fnd::dynamic::kSDL2FileName, library.error)) {
            SARVIK_SDL_FUNCTIONS(SARVIK_DYNAMIC_BIND)
        }
        return library;
    }
};

const SDLLibrary& sdl() {
    return SDLLibrary::shared();
}

// SDL unloads the GL driver when the window closes; Mesa's driver keeps one-time allocations in its own
// globals, which the leak checker then finds unreachable. Kept loaded for the process, they stay reachable
// (and a window opened again finds the driver in place). All of Debian's DRI drivers are one file.
void keepGLDriverLoaded() {
    static void* driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    (void)driver;
}

} // namespace

struct SDLHost::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    Compositor compositor;
    std::string error;
    std::string title;
    bool running = false;
    bool closed = false;
    bool mouseDown = false;
    // Where the pointer last was, in window points: keys zoom about it.
    Point pointer;
    // Touchpads by device: their fingers zoom the view under the pointer and touch nothing.
    std::map<SDL_TouchID, TouchpadPinch> touchpads;
    std::set<int> fingersDown;
    std::size_t screenObserver = 0;
    std::function<void()> afterPass;
    std::uint64_t inputs = 0;

    ~Impl() {
        if (texture)
            sdl().SDL_DestroyTexture(texture);
        if (renderer)
            sdl().SDL_DestroyRenderer(renderer);
        if (window)
            sdl().SDL_DestroyWindow(window);
        if (window || renderer)
            sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Window* windowAt(Point p) const {
        std::vector<Window*> windows = Application::shared().windowsByLevel();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if ((*it)->hitTest({p.x - (*it)->frame().x(), p.y - (*it)->frame().y()}, nullptr))
                return *it;
        return nullptr;
    }

    void zoom(double scale, Point p) {
        if (Window* w = windowAt(p))
            sendZoom(*w, scale, {p.x - w->frame().x(), p.y - w->frame().y()});
    }

    // A touchscreen's fingers are touches on the screen; a touchpad's stand for no place on it.
    static bool isTouchpad(SDL_TouchID device) {
        const SDL_TouchDeviceType type = sdl().SDL_GetTouchDeviceType(device);
        return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
    }

    // The display server's time of the input event about to be handled (milliseconds), from the system
    // event SDL sends ahead of it; the last such time; and the run loop's time minus the server's, in
    // seconds.
    std::optional<unsigned long> serverTime, lastServerTime;
    std::optional<double> serverOffset;

    // When the input being handled happened, on the run loop's clock. A busy program reads the events of a
    // whole gesture at once: stamped when they are handled, they would be milliseconds apart, and a slow drag
    // would leave as a flick (a page turned by the speed of a hand that never moved fast). The display
    // server's own times keep them as far apart as the hand made them. They are placed on the run loop's
    // clock by the least delay seen between gestures, which stays the same while one goes on (`continuing`),
    // so that its events keep the server's spacing.
    double inputTime(bool continuing) {
        const double now = fnd::RunLoop::main().now();
        const std::optional<unsigned long> server = std::exchange(serverTime, std::nullopt);
        if (!server)
            return now;
        // A server's clock that went back (it wraps after 49 days) starts the offset again.
        if (lastServerTime && *server < *lastServerTime)
            serverOffset.reset();
        lastServerTime = server;
        const double seconds = double(*server) / 1000, offset = now - seconds;
        if (!serverOffset || (!continuing && offset < *serverOffset))
            serverOffset = offset;
        return seconds + *serverOffset;
    }

    Window* touchWindow = nullptr;
    void touch(int finger, Touch::Phase phase, Point p) {
        const double time = inputTime(phase != Touch::Phase::Began);
        if (phase == Touch::Phase::Began)
            touchWindow = windowAt(p);
        if (touchWindow)
            touchWindow->sendTouch(finger, phase,
                                   {p.x - touchWindow->frame().x(), p.y - touchWindow->frame().y()}, time);
    }

    // The window shows the screen in points; the drawable may have more pixels (high DPI).
    void fitWindowToScreen() {
        Rect b = Screen::main().bounds();
        sdl().SDL_SetWindowSize(window, int(b.width()), int(b.height()));
        for (Window* w : Application::shared().windows())
            w->setFrame(b);
    }

    void handle(const SDL_Event& e) {
        Rect screen = Screen::main().bounds();
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYDOWN ||
            e.type == SDL_KEYUP || e.type == SDL_MOUSEWHEEL)
            ++inputs;
        switch (e.type) {
        case SDL_QUIT:
            closed = true;
            break;
        case SDL_SYSWMEVENT:
            // X11 sends each event of the server this way first: the time of a pointer's press, motion or
            // release is the server's, given to the mouse event SDL makes of it next.
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == ButtonPress || x.type == ButtonRelease)
                    serverTime = x.xbutton.time;
                else if (x.type == MotionNotify)
                    serverTime = x.xmotion.time;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID)
                break;
            mouseDown = true;
            pointer = {double(e.button.x), double(e.button.y)};
            touch(0, Touch::Phase::Began, pointer);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                break;
            pointer = {double(e.motion.x), double(e.motion.y)};
            if (mouseDown)
                touch(0, Touch::Phase::Moved, pointer);
            break;
        case SDL_MOUSEWHEEL: {
            // With Ctrl or without, the wheel zooms about the pointer.
            if (e.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            const double notches = e.wheel.preciseY != 0 ? e.wheel.preciseY : double(e.wheel.y);
            pointer = {double(e.wheel.mouseX), double(e.wheel.mouseY)};
            if (notches != 0)
                zoom(wheelZoomScale(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches),
                     pointer);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || !mouseDown)
                break;
            mouseDown = false;
            touch(0, Touch::Phase::Ended, {double(e.button.x), double(e.button.y)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (isTouchpad(e.tfinger.touchId)) {
                TouchpadPinch& pad = touchpads[e.tfinger.touchId];
                const Point place{e.tfinger.x, e.tfinger.y};
                if (e.type == SDL_FINGERDOWN)
                    pad.fingerDown(std::int64_t(e.tfinger.fingerId), place);
                else if (e.type == SDL_FINGERUP)
                    pad.fingerUp(std::int64_t(e.tfinger.fingerId));
                else
                    pad.fingerMoved(std::int64_t(e.tfinger.fingerId), place);
                break;
            }
            Touch::Phase phase = e.type == SDL_FINGERDOWN ? Touch::Phase::Began
                                 : e.type == SDL_FINGERUP ? Touch::Phase::Ended
                                                          : Touch::Phase::Moved;
            const int finger = int(e.tfinger.fingerId % 1000) + 1;
            if (phase == Touch::Phase::Began)
                fingersDown.insert(finger);
            else if (phase == Touch::Phase::Ended)
                fingersDown.erase(finger);
            touch(finger, phase, {e.tfinger.x * screen.width(), e.tfinger.y * screen.height()});
            break;
        }
        case SDL_MULTIGESTURE:
            // Told once the fingers have moved: a touchpad's pinch zooms about the pointer.
            if (auto found = touchpads.find(e.mgesture.touchId); found != touchpads.end())
                if (std::optional<double> scale = found->second.scale())
                    zoom(*scale, pointer);
            break;
        case SDL_TEXTEDITING:
            // An input method's text in the making, with its cursor (in characters, as UTF-16 units here).
            if (Window* key = Application::shared().keyWindow())
                if (Responder* r = key->firstResponder())
                    r->setMarkedText(e.edit.text, std::size_t(std::max(0, int(e.edit.start))),
                                     std::size_t(std::max(0, int(e.edit.length))));
            break;
        case SDL_TEXTINPUT:
            if (Window* key = Application::shared().keyWindow())
                if (Responder* r = key->firstResponder())
                    r->insertText(e.text.text);
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode k = e.key.keysym.sym;
            Window* key = Application::shared().keyWindow();
            Responder* r = key ? key->firstResponder() : nullptr;
            if (k == SDLK_BACKSPACE && r)
                r->deleteBackward();
            else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && r)
                r->insertText("\n");
            else if (k >= SDLK_F1 && k <= SDLK_F5) {
                // Device presets: F1 iPhone, F2 iPhone 6, F3 iPhone Plus, F4 iPad, F5 iPad Pro.
                static const char* names[] = {"iphone", "iphone6", "iphoneplus", "ipad", "ipadpro"};
                Screen::main().setDevice(Device::named(names[k - SDLK_F1]));
            } else if (!r && (k == SDLK_PLUS || k == SDLK_EQUALS || k == SDLK_KP_PLUS || k == SDLK_MINUS ||
                              k == SDLK_KP_MINUS)) {
                // Outside text, the keys of a browser's zoom: a notch of the wheel about the pointer.
                zoom(wheelZoomScale(k == SDLK_MINUS || k == SDLK_KP_MINUS ? -1 : 1), pointer);
            } else if (k == SDLK_F6) {
                Orientation o = Screen::main().orientation();
                Screen::main().setOrientation(isLandscape(o) ? Orientation::Portrait
                                                             : Orientation::LandscapeLeft);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                for (Window* w : Application::shared().windows())
                    w->invalidateAll();
            break;
        default:
            break;
        }
    }

    void present() {
        // What moving and removed views damage is not always told in full (an iPad panel that slides past its
        // place and back left its edge behind, a map panel popped from the stack stayed): a frame that changes
        // anything is painted whole, so that the window shows what a headless run paints.
        Rect painted = compositor.renderWholeFrameOnChange();
        int w = compositor.pixelWidth(), h = compositor.pixelHeight();
        if (!compositor.surface() || w <= 0 || h <= 0)
            return;
        bool fresh = false;
        if (!texture || textureWidth != w || textureHeight != h) {
            if (texture)
                sdl().SDL_DestroyTexture(texture);
            texture = sdl().SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                              w, h);
            textureWidth = w;
            textureHeight = h;
            fresh = true;
        }
        if (painted.isEmpty() && !fresh)
            return;
        if (fresh)
            compositor.renderFrame(true);
        cairo_surface_t* s = compositor.surface();
        cairo_surface_flush(s);
        // The screen is painted opaque, so premultiplied and straight colours are the same here.
        sdl().SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(s),
                                cairo_image_surface_get_stride(s));
        sdl().SDL_RenderClear(renderer);
        sdl().SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        sdl().SDL_RenderPresent(renderer);
    }
};

SDLHost::SDLHost(Options options) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.title = options.title;
    Screen::main().setDevice(options.device);
    if (!sdl().isLoaded()) {
        d.error = sdl().error;
        return;
    }
    keepGLDriverLoaded();
    if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        d.error = sdl().SDL_GetError();
        return;
    }
    Rect b = Screen::main().bounds();
    d.window = sdl().SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      int(b.width()), int(b.height()), SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d.window) {
        d.error = sdl().SDL_GetError();
        sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // The window shows the screen's pixels through SDL's software renderer, with no GL context of its own:
    // a GLX context current on the main thread would keep the map's EGL contexts from being made current
    // there (the GL dispatch refuses to mix the two), and the map would then draw nothing, or worse. The
    // window's surface stays in memory for the same reason, whatever the environment asks for.
    sdl().SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    d.renderer = sdl().SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    if (!d.renderer) {
        d.error = sdl().SDL_GetError();
        return;
    }
    sdl().SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    sdl().SDL_StartTextInput();
    // The display server's events, for the times of the inputs (see Impl::inputTime).
    sdl().SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    d.screenObserver = Screen::main().addChangeObserver([this] { impl_->fitWindowToScreen(); });
}

SDLHost::~SDLHost() {
    if (impl_->screenObserver)
        Screen::main().removeChangeObserver(impl_->screenObserver);
}

bool SDLHost::isValid() const {
    return impl_->renderer != nullptr;
}
const std::string& SDLHost::error() const {
    return impl_->error;
}
Compositor& SDLHost::compositor() {
    return impl_->compositor;
}

bool SDLHost::pump() {
    Impl& d = *impl_;
    if (!isValid())
        return false;
    SDL_Event e;
    while (sdl().SDL_PollEvent(&e))
        d.handle(e);
    fnd::RunLoop::main().runUntilIdle();
    d.present();
    return !d.closed;
}

void SDLHost::run() {
    Impl& d = *impl_;
    d.running = true;
    while (d.running && pump()) {
        if (d.afterPass)
            d.afterPass();
        // Sleep until an event comes or the next frame is due (animations run at 60 frames a second).
        sdl().SDL_WaitEventTimeout(nullptr, Animator::shared().isAnimating() ? 16 : 50);
    }
}

void SDLHost::setAfterPass(std::function<void()> observer) {
    impl_->afterPass = std::move(observer);
}

std::uint64_t SDLHost::inputsHandled() const {
    return impl_->inputs;
}

bool SDLHost::isTouching() const {
    return impl_->mouseDown || !impl_->fingersDown.empty();
}

void SDLHost::stop() {
    impl_->running = false;
}

gfx::ImagePtr SDLHost::readPixels() const {
    Impl& d = *impl_;
    if (!d.renderer)
        return nullptr;
    int w = 0, h = 0;
    sdl().SDL_GetRendererOutputSize(d.renderer, &w, &h);
    // What was presented is gone from the back buffer: draw it again and read before presenting.
    if (d.texture) {
        sdl().SDL_RenderClear(d.renderer);
        sdl().SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    if (sdl().SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                   cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s)) != 0) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_mark_dirty(s);
    return std::make_shared<gfx::Image>(s, double(w) / Screen::main().bounds().width());
}

} // namespace ui
