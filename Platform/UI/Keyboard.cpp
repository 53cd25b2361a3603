/*
 * Keeps track of which text input owns the on-screen keyboard and announces its coming and going
 * through notifications. Focus in a window and ownership of the keyboard are separate: taking the
 * focus does not show the keyboard, while releasing it ends in hide. The visible flag decides the
 * keyboard's frame, so show and hide read the frame before and after flipping it and give both
 * rectangles to post. The accessory view hangs on the owner that show records, and hide takes it
 * away.
 */
#include "Platform/UI/Keyboard.h"

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/Window.h"

namespace ui {

bool takeInputFocus(Responder& input, Window* window) {
    // An input outside a window has no responder to displace, so this succeeds and records
    // nothing.
    if (!window)
        return true;
    // The old responder must let go before the new one is set. The input itself is not asked, or
    // it would resign the focus it is about to keep.
    if (auto* current = window->firstResponder();
        current && current != &input && !current->resignFirstResponder())
        return false;
    window->setFirstResponder(&input);
    return true;
}

void releaseInputFocus(Responder& input, Window* window) {
    EditMenu::shared().hide();
    // The focus may already have passed to another input, which must keep it; hide checks the
    // keyboard's owner in the same way.
    if (window && window->firstResponder() == &input)
        window->setFirstResponder(nullptr);
    Keyboard::shared().hide(&input);
}

fnd::Value rectValue(const gfx::Rect& rect) {
    return fnd::Value::dictionary(
        {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}});
}

gfx::Rect rectFromValue(const fnd::Value& value) {
    // A missing key reads as 0, so an incomplete dictionary still gives a rectangle.
    auto number = [&](const char* key) {
        const fnd::Value* v = value.find(key);
        return v ? v->asReal() : 0.0;
    };
    return {number("x"), number("y"), number("width"), number("height")};
}

gfx::Rect keyboardEndFrame(const fnd::Notification& notification) {
    const fnd::Value* v = notification.userInfo.find(KeyboardFrameEndUserInfoKey);
    return v ? rectFromValue(*v) : gfx::Rect{};
}

double keyboardAnimationDuration(const fnd::Notification& notification) {
    const fnd::Value* v = notification.userInfo.find(KeyboardAnimationDurationUserInfoKey);
    return v ? v->asReal() : 0;
}

unsigned keyboardAnimationOptions(const fnd::Notification& notification) {
    const fnd::Value* v = notification.userInfo.find(KeyboardAnimationCurveUserInfoKey);
    std::int64_t curve = v ? v->asInt() : Keyboard::AnimationCurve;
    // The options hold the curve from bit 16 up: curve 2 becomes 2 << 16 = 131072. The keyboard's
    // own 7 lies outside 0 to 3 and takes the return below, as does a notification without a
    // curve.
    if (curve >= 0 && curve <= 3)
        return static_cast<unsigned>(curve) << 16;
    return View::AnimationOptions::CurveEaseInOut;
}

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::height() const {
    const auto& screen = Screen::main();
    bool landscape = isLandscape(screen.orientation());
    if (screen.idiom() == Idiom::Pad)
        return landscape ? 352 : 264;
    return landscape ? 162 : 216;
}

gfx::Rect Keyboard::frame() const {
    gfx::Rect screen = Screen::main().bounds();
    double h = height();
    // With a screen 480 high and a keyboard 216 high, the top is at 264 when visible and at 480,
    // just past the edge, when hidden.
    return visible_ ? gfx::Rect{0, screen.height() - h, screen.width(), h}
                    : gfx::Rect{0, screen.height(), screen.width(), h};
}

void Keyboard::post(const char* will, const char* did, const gfx::Rect& begin, const gfx::Rect& end) {
    auto info = fnd::Value::dictionary({{KeyboardFrameBeginUserInfoKey, rectValue(begin)},
                                        {KeyboardFrameEndUserInfoKey, rectValue(end)},
                                        {KeyboardAnimationDurationUserInfoKey, AnimationDuration},
                                        {KeyboardAnimationCurveUserInfoKey, AnimationCurve}});
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(will, nullptr, info);
    // "Did" follows once the keyboard's own animation is over.
    std::string name = did;
    // The delayed block owns copies of the name and the user info, because post has returned by
    // the time it runs.
    fnd::RunLoop::main().performAfterDelay(AnimationDuration, this, [name, info] {
        fnd::NotificationCenter::defaultCenter().post(name, nullptr, info);
    });
}

void Keyboard::show(Responder* owner) {
    // The owner changes even when the keyboard is already up, so moving between two inputs hands
    // it over without a second round of notifications.
    owner_ = owner;
    pendingHide_ = false;
    if (visible_)
        return;
    // Must be read before the flag flips, or the begin and end frames would be the same.
    gfx::Rect begin = frame();
    visible_ = true;
    post(KeyboardWillShowNotification, KeyboardDidShowNotification, begin, frame());
}

void Keyboard::hide(Responder* owner) {
    // A late hide from an input that has lost the keyboard is ignored; a null owner hides it
    // whoever holds it.
    if (owner && owner != owner_)
        return;
    owner_ = nullptr;
    removeAccessory();
    if (!visible_)
        return;
    gfx::Rect begin = frame();
    visible_ = false;
    post(KeyboardWillHideNotification, KeyboardDidHideNotification, begin, frame());
}

void Keyboard::setAccessoryView(Responder* owner, std::shared_ptr<View> view) {
    // A responder that is not the owner changes nothing, so show has to come first.
    if (owner != owner_)
        return;
    removeAccessory();
    if (!view)
        return;
    gfx::Rect screen = Screen::main().bounds();
    double height = view->sizeThatFits({screen.width(), 0}).height;
    // A view that reports no fitting height keeps the height of its frame.
    if (height <= 0)
        height = view->frame().height();
    gfx::Rect keyboard = frame();
    // The window's bottom edge meets the keyboard's top: with the keyboard at 264 and a view 44
    // high, it starts at 220.
    accessoryWindow_ = std::make_shared<Window>(gfx::Rect{0, keyboard.y() - height, screen.width(), height});
    accessoryWindow_->setWindowLevel(AccessoryWindowLevel);
    view->setFrame({0, 0, screen.width(), height});
    view->setAutoresizingMask(Autoresizing::FlexibleWidth);
    accessoryWindow_->addSubview(view);
    accessoryWindow_->setHidden(false);
    accessory_ = std::move(view);
}

void Keyboard::removeAccessory() {
    if (accessory_)
        accessory_->removeFromSuperview();
    accessory_.reset();
    if (accessoryWindow_) {
        accessoryWindow_->setHidden(true);
        accessoryWindow_.reset();
    }
}

} // namespace ui
