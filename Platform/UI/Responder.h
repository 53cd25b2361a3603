// The base of everything that takes touches and text: views, and later view controllers in the chain.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class Window;

class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Phase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view the touch began in (hit-tested once, at the start).
    std::shared_ptr<View> view() const { return view_.lock(); }
    Window* window() const { return window_; }
    // In the view's bounds coordinates; a null view means the window's coordinates.
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;

private:
    friend class Window;
    Phase phase_ = Phase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    Window* window_ = nullptr;
    gfx::Point location_;         // window coordinates
    gfx::Point previousLocation_; // window coordinates
};

using Touches = std::vector<std::shared_ptr<Touch>>;

struct Event {
    Touches allTouches;
    double timestamp = 0;
};

class Responder {
public:
    virtual ~Responder() = default;

    // The next in the chain that unhandled touches and actions go to.
    virtual Responder* nextResponder() const { return nullptr; }

    // By default each passes the touches on to the next responder.
    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);

    // Text input: the key window's first responder gets typed text.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
    virtual void insertText(const std::string& text) { (void)text; }
    virtual void deleteBackward() {}
    // Input methods: the text being composed replaces the one before, with part of it (UTF-16 units) selected;
    // insertText commits it, unmarkText keeps it as it stands.
    virtual void setMarkedText(const std::string& text, std::size_t selectedLocation, std::size_t selectedLength) {
        (void)text;
        (void)selectedLocation;
        (void)selectedLength;
    }
    virtual void unmarkText() {}
};

} // namespace ui
