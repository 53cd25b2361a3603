// The on-screen keyboard: shown while a text input is first responder, announced with will/did show and
// hide notifications that carry its end frame, animation duration and curve.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Geometry.h"

namespace ui {

class Responder;
class Window;

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// A rectangle in a notification's user info, and back.
fnd::Value rectValue(const gfx::Rect& rect);
gfx::Rect rectFromValue(const fnd::Value& value);
// The end frame of a keyboard notification, in screen coordinates.
gfx::Rect keyboardEndFrame(const fnd::Notification& notification);
double keyboardAnimationDuration(const fnd::Notification& notification);

// The focus of a text input in its window. Taking it asks the current first responder to resign (false when
// that one refuses) and makes the input first responder; giving it up clears that, hides the keyboard and
// takes the edit menu away.
bool takeInputFocus(Responder& input, Window* window);
void releaseInputFocus(Responder& input, Window* window);

class Keyboard {
public:
    static constexpr double AnimationDuration = 0.25;
    // The ease-in-out curve the keyboard moves with (its own curve number).
    static constexpr int AnimationCurve = 7;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or would be) on the screen.
    gfx::Rect frame() const;
    double height() const;

    // A text input became or stopped being first responder.
    void show(Responder* owner);
    void hide(Responder* owner);
    Responder* owner() const { return owner_; }

private:
    void post(const char* will, const char* did, const gfx::Rect& begin, const gfx::Rect& end);
    bool visible_ = false;
    Responder* owner_ = nullptr;
    bool pendingHide_ = false;
};

} // namespace ui
