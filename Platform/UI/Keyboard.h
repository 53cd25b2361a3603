// The on-screen keyboard: shown while a text input is first responder, announced with will/did show and
// hide notifications that carry its end frame, animation duration and curve.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>

namespace ui {

class Responder;
class View;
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
// The animation options of the curve a keyboard notification carries: the four view curves as they are, the
// keyboard's own curve (and any other) as an ease in and out.
unsigned keyboardAnimationOptions(const fnd::Notification& notification);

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
    // Above the screen's windows, below the status bar and alerts.
    static constexpr double AccessoryWindowLevel = 500;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or would be) on the screen.
    gfx::Rect frame() const;
    double height() const;

    // A text input became or stopped being first responder.
    void show(Responder* owner);
    void hide(Responder* owner);
    Responder* owner() const { return owner_; }

    // The view shown right above the keyboard while `owner` holds it (a text input's accessory view), in a
    // window of its own over the screen's windows and below alerts, as wide as the screen and as high as the
    // view. It goes when the keyboard hides for its owner; a null view takes it away at once.
    void setAccessoryView(Responder* owner, std::shared_ptr<View> view);
    std::shared_ptr<View> accessoryView() const { return accessory_; }

private:
    void removeAccessory();

    void post(const char* will, const char* did, const gfx::Rect& begin, const gfx::Rect& end);
    bool visible_ = false;
    Responder* owner_ = nullptr;
    bool pendingHide_ = false;
    std::shared_ptr<View> accessory_;
    std::shared_ptr<Window> accessoryWindow_;
};

} // namespace ui
