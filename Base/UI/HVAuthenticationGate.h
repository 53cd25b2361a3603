// The visit-account gate: screens ask for the visit account's log-in before a personal action (adding to the
// visit plan, opening a note) and resume the action once told of the log-in. The accounts module installs
// the presenter of its log-in form; Base reaches it without including a module.
#pragma once

#include <functional>
#include <memory>

class HVAccount;
namespace ui {
class ViewController;
}

class HVAuthenticationViewControllerDelegate {
public:
    virtual ~HVAuthenticationViewControllerDelegate() = default;
    // After a successful log-in, once the form is gone; the account's module names the service ("visit").
    virtual void didAuthenticate(ui::ViewController& form, const std::shared_ptr<HVAccount>& account) = 0;
    // The form was closed without a log-in.
    virtual void authenticationViewControllerDidFail(ui::ViewController& form) { (void)form; }
};

using HVAuthenticationPresenter =
    std::function<void(const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate)>;

// Installs the presenter (an empty one removes it).
void setAuthenticationPresenter(HVAuthenticationPresenter presenter);
// Presents the visit-account log-in form over the visible screen; false, and logged, when no presenter is
// installed (nothing is shown and the delegate hears nothing).
bool showAuthenticationViewControllerWithDelegate(const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate);
