/*
 * Drives and photographs one window over an Xlib connection that is kept only if the server offers
 * XTest. A failed constructor leaves the display null, and apart from the destructor the methods
 * here use it unchecked, so isOpen() has to be asked first. findWindow() then records the window,
 * its size and its place on the root window, which the pointer methods add to their window points
 * and capture() reads by. Input goes out as XTest requests, and XSync() at the end holds the
 * caller until the server has processed them, though not until the program has reacted.
 */
#include "tests/Apps/sarvik/XSession.h"

#include "Platform/Graphics/Image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

::Display* dpy(void* display) {
    return static_cast<::Display*>(display);
}

} // namespace

XSession::XSession(const std::string& display) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d) {
        error_ = "cannot connect to " + display;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        error_ = display + " has no XTest extension";
        // Closed here because display_ is not set yet, so the destructor would leave this
        // connection open.
        XCloseDisplay(d);
        return;
    }
    display_ = d;
}

XSession::~XSession() {
    if (display_)
        XCloseDisplay(dpy(display_));
}

bool XSession::findWindow(const std::string& title) {
    ::Display* d = dpy(display_);
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    // Cleared first, since the loop stops once it is set and a failed search must not keep an
    // earlier window.
    window_ = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return false;
    for (unsigned i = 0; i < count && !window_; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name && XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                window_ = children[i];
                width_ = attributes.width;
                height_ = attributes.height;
            }
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    if (!window_)
        return false;
    ::Window child = 0;
    // The place is read once: after the window moves, clicks need a new findWindow() to land
    // right.
    XTranslateCoordinates(d, window_, root, 0, 0, &x_, &y_, &child);
    // What a window manager does for the window a person works in: the keys go to it.
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
    return true;
}

void XSession::click(int x, int y) {
    ::Display* d = dpy(display_);
    XTestFakeMotionEvent(d, DefaultScreen(d), x_ + x, y_ + y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void XSession::wheel(int x, int y, int notches) {
    ::Display* d = dpy(display_);
    XTestFakeMotionEvent(d, DefaultScreen(d), x_ + x, y_ + y, CurrentTime);
    // X reports a wheel notch as a press and release of button 4 or 5; zero notches only move the
    // pointer.
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
}

void XSession::drag(int fromX, int fromY, int toX, int toY, int steps, unsigned long millis) {
    ::Display* d = dpy(display_);
    const int screen = DefaultScreen(d);
    XTestFakeMotionEvent(d, screen, x_ + fromX, y_ + fromY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // Counting from 1 skips the start point, and multiplying before dividing makes the last move
    // land exactly on the target: 600 to 100 in 10 steps gives 550, 500, and so on to 100. With 25
    // ms before each move the drag takes about 250 ms.
    for (int i = 1; i <= steps; ++i)
        XTestFakeMotionEvent(d, screen, x_ + fromX + (toX - fromX) * i / steps,
                             y_ + fromY + (toY - fromY) * i / steps, millis);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

bool XSession::type(const std::string& text) {
    ::Display* d = dpy(display_);
    for (char c : text) {
        // Latin-1 keysyms equal their character codes; the unsigned cast keeps a negative char
        // from becoming a huge keysym.
        const KeySym symbol = c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(d, symbol);
        // A keycode names a key without its Shift state, so a capital would come out in lower case
        // and is refused. Characters ahead of a refused one have already been queued.
        if (!code || !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '))
            return false;
        // A hand's pace: events of one instant look like a key's repeat or an input method's copy to SDL.
        XTestFakeKeyEvent(d, code, True, 30);
        XTestFakeKeyEvent(d, code, False, 30);
    }
    XSync(d, False);
    return true;
}

gfx::ImagePtr XSession::capture() const {
    ::Display* d = dpy(display_);
    XImage* image = XGetImage(d, window_, 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Masking and shifting by the mask's trailing zeros brings a channel down to bit 0:
            // with green mask 0xff00, pixel 0x123456 gives 0x3400, then 0x34. Masks must be
            // non-zero and eight bits wide, as nothing is rescaled.
            const std::uint32_t r =
                std::uint32_t((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            const std::uint32_t g =
                std::uint32_t((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            const std::uint32_t b =
                std::uint32_t((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            // Alpha is forced opaque, so cairo's premultiplied format holds the colours unchanged.
            row[x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    XDestroyImage(image);
    // Cairo must be told that its pixels were written directly, or it may go on using stale
    // content.
    cairo_surface_mark_dirty(surface);
    return std::make_shared<gfx::Image>(surface);
}

} // namespace testsupport
