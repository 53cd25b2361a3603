/*
 * Passes a log-in request on to the screen registry's slot, and tells from the event's "visit"
 * module whether a log-in is needed first.
 */
#include "Base/UI/HVAuthenticationGate.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVScreenRegistry.h"

bool showAuthenticationViewControllerWithDelegate(
    const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
    return HVScreenRegistry::shared()->make<HVAuthenticationSlot>(delegate);
}

bool visitAccountNeedsAuthentication(const HVEvent* event) {
    // A missing event, module or account each ends in false: there is nothing to log in to, so the
    // caller goes straight on.
    auto module = event ? event->moduleWithName("visit") : nullptr;
    auto account = module ? module->account() : nullptr;
    // An unset value counts as not logged in.
    return account && !account->authenticatedValue();
}
