/*
 * Resolves the event's module while constructing; no event or another module type gives null and
 * an empty link.
 */
#include "Base/UI/HVWebLinkViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVWebLinkModule.h"

HVWebLinkViewController::HVWebLinkViewController() {
    auto ev = event();
    webLinkModule_ = std::dynamic_pointer_cast<HVWebLinkModule>(ev ? ev->moduleWithName("weblink") : nullptr);
    configureForLinkModule(webLinkModule_, webLinkModule_ ? webLinkModule_->link() : "");
}
