#include "Base/UI/HVWebLinkViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVWebLinkModule.h"

HVWebLinkViewController::HVWebLinkViewController() {
    if (auto ev = event()) {
        m_webLinkModule = std::dynamic_pointer_cast<HVWebLinkModule>(ev->moduleWithName("weblink"));
        setModule(m_webLinkModule);
        // A link that forms no address leaves the screen empty.
        if (m_webLinkModule)
            setUrl(URLWithString(m_webLinkModule->link()).value_or(""));
    }
    setPanelWidth(1.0);
    setDoNotOpenInSafari(true);
    setDoNotShowAds(false);
}
