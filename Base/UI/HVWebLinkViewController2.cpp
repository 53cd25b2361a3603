/*
 * Does its set-up in the constructor: without an event or a module of the expected type, the link
 * is empty.
 */
#include "Base/UI/HVWebLinkViewController2.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVWebLinkModule2.h"

HVWebLinkViewController2::HVWebLinkViewController2() {
    auto ev = event();
    webLinkModule_ = std::dynamic_pointer_cast<HVWebLinkModule2>(ev ? ev->moduleWithName("wwwlink") : nullptr);
    configureForLinkModule(webLinkModule_, webLinkModule_ ? webLinkModule_->link() : "");
}
