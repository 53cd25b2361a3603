// A client of an X server, for driving a program's window as a person would: it finds a top-level window by
// its title, sends clicks and keys through the server's XTest extension (they reach the program as real input
// does), and reads back what the window shows. The X headers stay in XSession.cpp.
#pragma once

#include "Platform/Graphics/Forward.h"

#include <string>

namespace testsupport {

class XSession {
public:
    // Connects to the display (":N"); error() says why when it could not, or the server has no XTest.
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    const std::string& error() const { return error_; }

    // Looks for a mapped top-level window with the title and gives it the keyboard's focus; false when there
    // is none.
    bool findWindow(const std::string& title);
    int width() const { return width_; }
    int height() const { return height_; }

    // A press and release of the first button at a point of the window, the pointer moved there first.
    void click(int x, int y);
    // Notches of the mouse wheel with the pointer at a point of the window, the pointer moved there first:
    // positive away from the user (button 4), negative towards (button 5).
    void wheel(int x, int y, int notches);
    // The first button pressed at one point and released at another, the pointer going there in `steps`
    // moves `millis` milliseconds apart (the server spaces them, as a hand would).
    void drag(int fromX, int fromY, int toX, int toY, int steps, unsigned long millis);
    // Presses and releases the key of each character, 30 ms apart: lower-case letters, digits and spaces.
    bool type(const std::string& text);
    // What the window shows now, one pixel for each of the server's; null when it cannot be read.
    gfx::ImagePtr capture() const;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    std::string error_;
};

} // namespace testsupport
