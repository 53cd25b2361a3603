// The screen of the event's "weblink" module: its link in a web screen across the whole iPad panel area, with
// the ad banner.
#pragma once

#include "Base/UI/HVWebViewController.h"

class HVWebLinkModule;

class HVWebLinkViewController : public HVWebViewController {
public:
    HVWebLinkViewController();

    std::shared_ptr<HVWebLinkModule> webLinkModule() const { return webLinkModule_; }

private:
    std::shared_ptr<HVWebLinkModule> webLinkModule_;
};
