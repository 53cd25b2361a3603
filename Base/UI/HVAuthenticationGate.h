// The visit-account log-in that guards the visitor's personal actions (planning an item, a category, ...):
// screens of every module ask for it here, and the account screens install the presenter that shows the
// form in the screen registry's slot. The delegate hears of a successful log-in after the form is gone; a
// failed or cancelled one tells the screens that asked nothing they need to act on.
#pragma once

#include <functional>
#include <memory>

class HVAccount;
class HVEvent;
namespace ui {
class ViewController;
}

class HVAuthenticationViewControllerDelegate {
public:
    virtual ~HVAuthenticationViewControllerDelegate() = default;
    // The log-in succeeded; the account's module names what it opens ("visit" for the visit account).
    virtual void didAuthenticate(ui::ViewController* form, const std::shared_ptr<HVAccount>& account) = 0;
    // The form was closed without a log-in.
    virtual void didFail(ui::ViewController* form) { (void)form; }
};

// Shows the log-in form over the screens for the delegate.
struct HVAuthenticationSlot {
    using Opener = std::function<void(const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate)>;
    static constexpr const char* what = "the visit-account log-in";
};

// Shows the log-in form for the delegate through the slot; false, logged once, when no presenter is
// installed: nothing is shown.
bool showAuthenticationViewControllerWithDelegate(const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate);

// Whether the event's "visit" module has an account that has not logged in yet, so that planning goes
// through the log-in first.
bool visitAccountNeedsAuthentication(const HVEvent* event);
