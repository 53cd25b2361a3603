#include "Base/UI/HVAuthenticationGate.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Platform/Foundation/Log.h"

namespace {

HVAuthenticationPresenter& presenter() {
    static HVAuthenticationPresenter installed;
    return installed;
}

} // namespace

void setAuthenticationPresenter(HVAuthenticationPresenter installed) {
    presenter() = std::move(installed);
}

bool showAuthenticationViewControllerWithDelegate(
    const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
    if (!presenter()) {
        fnd::log("No visit-account log-in is installed: the action waits for a log-in that cannot be shown");
        return false;
    }
    presenter()(delegate);
    return true;
}

bool visitAccountNeedsAuthentication(const HVEvent* event) {
    auto module = event ? event->moduleWithName("visit") : nullptr;
    auto account = module ? module->account() : nullptr;
    // An unset value counts as not logged in.
    return account && !account->authenticatedValue();
}
