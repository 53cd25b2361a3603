#include "Base/UI/HVWebLinkViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVWebLinkModule.h"

HVWebLinkViewController::HVWebLinkViewController() {
    auto ev = event();
    m_webLinkModule = std::dynamic_pointer_cast<HVWebLinkModule>(ev ? ev->moduleWithName("weblink") : nullptr);
    configureForLinkModule(m_webLinkModule, m_webLinkModule ? m_webLinkModule->link() : "");
}
