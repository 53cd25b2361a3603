#include "Base/UI/HVAuthenticationGate.h"

#include "Platform/Foundation/Log.h"

namespace {

HVAuthenticationPresenter& installedPresenter() {
    static HVAuthenticationPresenter presenter;
    return presenter;
}

} // namespace

void setAuthenticationPresenter(HVAuthenticationPresenter presenter) {
    installedPresenter() = std::move(presenter);
}

bool showAuthenticationViewControllerWithDelegate(
    const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
    if (!installedPresenter()) {
        fnd::log("No visit-account log-in to show");
        return false;
    }
    // Copied: the presenter may replace itself.
    auto presenter = installedPresenter();
    presenter(delegate);
    return true;
}
